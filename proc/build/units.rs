//! The units of the core, their optimization levels, and how they are grouped
//! into as many translation units as the build has jobs.
//!
//! This and build.rs are compiled before anything else of a user's first build,
//! on one job: they use plain loops and a small sort of their own, where iterator
//! chains collected into vectors and the standard library's sorts would
//! instantiate several times the code (tools/bench-build measures it).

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
        for line in text.lines() {
            if let Some(named) = line.trim().strip_prefix("// Optimization:") {
                return match named.trim() {
                    "-O1" => Some(Level::O1),
                    "-Og" => Some(Level::Og),
                    _ => None,
                };
            }
        }
        None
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
    let mut by_cost: Vec<&Unit> = Vec::new();
    for unit in units {
        by_cost.push(unit);
    }
    sort(&mut by_cost, |a, b| a.cost > b.cost || (a.cost == b.cost && a.path < b.path));
    let mut groups: Vec<Group> = Vec::new();
    if jobs >= units.len() {
        for unit in by_cost {
            groups.push(Group { cost: unit.cost, level: unit.level, members: vec![&unit.path] });
        }
        return groups;
    }
    // Per level: its units (costliest first), their total cost and its number of groups.
    let mut levels: Vec<(Level, Vec<&Unit>, u64, usize)> = Vec::new();
    for unit in by_cost {
        match levels.iter().position(|l| l.0 == unit.level) {
            Some(at) => {
                levels[at].1.push(unit);
                levels[at].2 += unit.cost;
            }
            None => levels.push((unit.level, vec![unit], unit.cost, 1)),
        }
    }
    for _ in levels.len()..jobs {
        let mut busiest: Option<usize> = None;
        for (at, level) in levels.iter().enumerate() {
            // total / groups of this level against the busiest's, multiplied out.
            let busier = match busiest {
                None => true,
                Some(b) => u128::from(level.2) * levels[b].3 as u128 >= u128::from(levels[b].2) * level.3 as u128,
            };
            if level.3 < level.1.len() && busier {
                busiest = Some(at);
            }
        }
        match busiest {
            Some(at) => levels[at].3 += 1,
            None => break,
        }
    }
    for (level, members, _, count) in &levels {
        let mut own = vec![Group { cost: 0, level: *level, members: Vec::new() }; *count];
        for unit in members {
            let mut lightest = 0;
            for at in 1..own.len() {
                if own[at].cost < own[lightest].cost {
                    lightest = at;
                }
            }
            own[lightest].cost += unit.cost;
            own[lightest].members.push(&unit.path);
        }
        groups.append(&mut own);
    }
    sort(&mut groups, |a, b| a.cost > b.cost);
    groups
}

/// Sorts `items` so that no item stands after one it goes `before`, keeping the
/// order of items that go neither before the other (an insertion sort, for the
/// few dozen items the build script sorts).
pub fn sort<T>(items: &mut [T], before: impl Fn(&T, &T) -> bool) {
    for i in 1..items.len() {
        let mut j = i;
        while j > 0 && before(&items[j], &items[j - 1]) {
            items.swap(j, j - 1);
            j -= 1;
        }
    }
}
