//! CSV with quoted fields: records of fields separated by `,`, one record a line
//! (`\n` or `\r\n`); a field in double quotes may hold commas, line breaks and
//! quotes written twice (`""`). Every record must have as many fields as the
//! first, the header. Prints each record as a list of its fields, or the error
//! as `FILE:LINE:COLUMN: MESSAGE` with the line and a caret.
//!
//!     cargo run -p lor-vex --example csv -- runtime/examples/data/sample.csv

#[path = "common/file_main.rs"]
mod file_main;

use lor_vex::{choice, many0, map, not, pred, quiet, recognize, sep_by1, Eof, Rule};

/// The fields of a record after the header, which must be `width` of them.
fn row(fields: Vec<String>, width: usize) -> Result<Vec<String>, String> {
    if fields.len() != width {
        let plural = |n: usize| if n == 1 { "" } else { "s" };
        let n = fields.len();
        return Err(format!("{n} field{} in a record, where the header has {width} field{}", plural(n), plural(width)));
    }
    Ok(fields)
}

lor_vex::define! {
    pub grammar Csv<str> {
        LineEnd -> () = _ "\r\n" : _ '\n' : _ Eof;
        /// A field in quotes: any text, a quote written twice. Only the closing
        /// quote is worth naming when the text ends too soon.
        Quoted -> String from(|chars: Vec<char>| chars.into_iter().collect())
            = _ '"', quiet(many0(choice((map("\"\"", |_| '"'), pred(|c: char| c != '"'))))), _ '"';
        Plain -> String from(str::to_string) = recognize(many0(pred(|c: char| !",\"\r\n".contains(c))));
        Field -> String = Quoted : Plain;
        Header -> Vec<String> = sep_by1(Field, ','), _ LineEnd;
        /// A record after the header. It is not the end of the file, where an
        /// empty record would match.
        Row { width: usize } -> Vec<String> try_from(|fields| row(fields, self.width))
            = _ not(Eof), sep_by1(Field, ','), _ LineEnd;
        /// The header, then records as wide as it.
        pub File -> (Vec<String>, Vec<Vec<String>>) = Header, many0(Row { width: arg_0.len() }), _ Eof;
    }
}

/// The records of the CSV text `text`, header first, one a line, or the error
/// for the user, the file named `origin`.
pub fn run(text: &str, origin: &str) -> Result<String, String> {
    let (header, rows) = Csv::File.parse(text).map_err(|err| err.render(text).origin(origin).to_string())?;
    let mut out = String::new();
    for record in std::iter::once(&header).chain(&rows) {
        out.push_str(&format!("{record:?}\n"));
    }
    Ok(out)
}

fn main() {
    file_main::run_on_file("usage: csv FILE.csv", run);
}
