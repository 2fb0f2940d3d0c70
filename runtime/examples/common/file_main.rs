//! The `main` of the examples that read one file: the file named on the command
//! line, given to the example's `run` with its path; what `run` makes of it goes
//! to stdout, its error report to stderr with exit status 1.

/// Runs `run` on the file named by the first argument; without one, prints
/// `usage` and exits with status 2.
pub fn run_on_file(usage: &str, run: impl FnOnce(&str, &str) -> Result<String, String>) {
    let Some(path) = std::env::args().nth(1) else {
        eprintln!("{usage}");
        std::process::exit(2);
    };
    let text = std::fs::read_to_string(&path).unwrap_or_else(|err| {
        eprintln!("{path}: {err}");
        std::process::exit(1);
    });
    match run(&text, &path) {
        Ok(out) => print!("{out}"),
        Err(report) => {
            eprintln!("{report}");
            std::process::exit(1);
        }
    }
}
