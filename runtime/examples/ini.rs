//! An INI file into a map: `[section]` headers, `key = value` entries, comment
//! lines starting with `;` or `#`, blank lines, and entries before the first
//! header in the section `""`. Values run to the end of their line, trimmed. A
//! key given twice in one section is an error. Prints every entry as
//! `section.key = value`, sorted, or the error as `FILE:LINE:COLUMN: MESSAGE`
//! with the line and a caret.
//!
//!     cargo run -p lor-vex --example ini -- runtime/examples/data/sample.ini

#[path = "common/file_main.rs"]
mod file_main;

use std::collections::BTreeMap;

use lor_vex::{choice, many0, many1, not, opt, pred, quiet, recognize, Eof, Rule};

/// Sections by name, each a map of keys to values.
pub type Ini = BTreeMap<String, BTreeMap<String, String>>;

/// The entries of one section, refusing a key given twice.
fn section(name: &str, items: Vec<Option<(&str, &str)>>) -> Result<(String, BTreeMap<String, String>), String> {
    let mut entries = BTreeMap::new();
    for (key, value) in items.into_iter().flatten() {
        if entries.insert(key.to_string(), value.to_string()).is_some() {
            let place = if name.is_empty() { "before the first section".to_string() } else { format!("in [{name}]") };
            return Err(format!("`{key}` is given twice {place}"));
        }
    }
    Ok((name.to_string(), entries))
}

/// The file: the entries before the first header, then the sections; a section
/// whose header comes again gets the entries of both.
fn file(global: (String, BTreeMap<String, String>), sections: Vec<(String, BTreeMap<String, String>)>) -> Ini {
    let mut ini = Ini::new();
    for (name, entries) in std::iter::once(global).chain(sections) {
        ini.entry(name).or_default().extend(entries);
    }
    ini
}

lor_vex::define! {
    pub grammar IniFile<str> {
        /// Spaces and tabs inside a line.
        Blank -> () = _ quiet(many0(choice((' ', '\t'))));
        /// The end of a line: its line break, or the end of the file.
        LineEnd -> () = _ "\r\n" : _ '\n' : _ Eof;
        Comment -> () = _ choice((';', '#')), _ many0(pred(|c: char| c != '\n'));
        /// A line with nothing to read: blank, or a comment.
        Empty -> () = _ Blank, _ opt(Comment), _ LineEnd;
        Name -> &'input str
            = recognize(many1(pred(|c: char| c.is_alphanumeric() || "._-".contains(c)).describe("a name")));
        Value -> &'input str from(str::trim_end) = recognize(many0(pred(|c: char| c != '\n' && c != '\r')));
        Entry -> (&'input str, &'input str) = _ Blank, Name, _ Blank, _ '=', _ Blank, Value, _ LineEnd;
        /// An entry or an empty line; not the end of the file, which would match
        /// as an empty line again and again.
        Item -> Option<(&'input str, &'input str)> = _ not(Eof), Entry : _ not(Eof), _ Empty;
        Header -> &'input str = _ Blank, _ '[', _ Blank, Name, _ Blank, _ ']', _ Blank, _ LineEnd;
        Section -> (String, BTreeMap<String, String>) try_from(section) = Header, many0(Item);
        Global -> (String, BTreeMap<String, String>) try_from(|items| section("", items)) = many0(Item);
        pub File -> Ini from(file) = Global, many0(Section), _ Eof;
    }
}

/// The entries of the INI text `text`, one `section.key = value` a line, or the
/// error for the user, the file named `origin`.
pub fn run(text: &str, origin: &str) -> Result<String, String> {
    let ini = IniFile::File.parse(text).map_err(|err| err.render(text).origin(origin).to_string())?;
    let mut out = String::new();
    for (name, entries) in &ini {
        for (key, value) in entries {
            let dot = if name.is_empty() { "" } else { "." };
            out.push_str(&format!("{name}{dot}{key} = {value}\n"));
        }
    }
    Ok(out)
}

fn main() {
    file_main::run_on_file("usage: ini FILE.ini", run);
}
