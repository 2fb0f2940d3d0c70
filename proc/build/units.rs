//! The units of the core, their optimization levels, and how they are grouped
//! into as many translation units as the build has jobs.

use std::path::{Path, PathBuf};

/// How much a unit is optimized: what its line `// Optimization: -O1` (or `-Og`)
/// says.
#[derive(Clone, Copy, Debug, PartialEq, Eq)]
pub enum Level {
    O1,
    Og,
}

impl Level {
    /// The level a unit's text names, if it names one.
    pub fn of_unit(text: &str) -> Option<Level> {
        let named = text.lines().find_map(|line| line.trim().strip_prefix("// Optimization:"))?;
        match named.trim() {
            "-O1" => Some(Level::O1),
            "-Og" => Some(Level::Og),
            _ => None,
        }
    }

    pub fn flag(self, msvc: bool) -> &'static str {
        match (self, msvc) {
            (_, true) => "/O2",
            (Level::O1, false) => "-O1",
            (Level::Og, false) => "-Og",
        }
    }

    /// What a line of code costs to compile at this level, against a line at
    /// `-O1` counted as 3 (g++ 12 compiles `-Og` in about two thirds of the time).
    pub fn weight(self) -> u64 {
        match self {
            Level::O1 => 3,
            Level::Og => 2,
        }
    }
}

/// A unit of `src/units`: its file, its level and an estimate of what compiling
/// it costs.
pub struct Unit {
    pub path: PathBuf,
    pub level: Level,
    pub cost: u64,
}

/// Units compiled as one translation unit: all of one level.
#[derive(Clone, Debug, PartialEq, Eq)]
pub struct Group<'a> {
    pub cost: u64,
    pub level: Level,
    pub members: Vec<&'a Path>,
}

/// What to compile, costliest first: every unit on its own when there are jobs
/// enough, else groups of units of one level. Each level gets one group, and the
/// jobs left over go one by one to the level whose groups cost most each (never
/// more groups than units); within a level, each unit in turn, the costliest
/// first, goes to the cheapest group. Fewer, larger translation units cost less
/// in all (headers and inline code are compiled once per translation unit), but
/// more of them finish sooner on many cores; this keeps every job busy with
/// about equal shares and makes no more translation units than jobs (or levels,
/// with a single job).
pub fn groups(units: &[Unit], jobs: usize) -> Vec<Group<'_>> {
    let mut by_cost: Vec<&Unit> = units.iter().collect();
    by_cost.sort_by(|a, b| b.cost.cmp(&a.cost).then_with(|| a.path.cmp(&b.path)));
    if jobs >= units.len() {
        return by_cost.iter().map(|u| Group { cost: u.cost, level: u.level, members: vec![&u.path] }).collect();
    }
    // Per level: its units (costliest first), their total cost and its number of groups.
    let mut levels: Vec<(Level, Vec<&Unit>, u64, usize)> = Vec::new();
    for unit in by_cost {
        match levels.iter_mut().find(|l| l.0 == unit.level) {
            Some(level) => {
                level.1.push(unit);
                level.2 += unit.cost;
            }
            None => levels.push((unit.level, vec![unit], unit.cost, 1)),
        }
    }
    for _ in levels.len()..jobs {
        // total_a / groups_a against total_b / groups_b, multiplied out.
        let busiest = levels
            .iter_mut()
            .filter(|l| l.3 < l.1.len())
            .max_by(|a, b| (u128::from(a.2) * b.3 as u128).cmp(&(u128::from(b.2) * a.3 as u128)));
        match busiest {
            Some(level) => level.3 += 1,
            None => break,
        }
    }
    let mut groups: Vec<Group> = Vec::new();
    for (level, members, _, count) in &levels {
        let mut own = vec![Group { cost: 0, level: *level, members: Vec::new() }; *count];
        for unit in members {
            let lightest = own.iter_mut().min_by_key(|g| g.cost).expect("a level has a group");
            lightest.cost += unit.cost;
            lightest.members.push(&unit.path);
        }
        groups.extend(own);
    }
    groups.sort_by_key(|group| std::cmp::Reverse(group.cost));
    groups
}
