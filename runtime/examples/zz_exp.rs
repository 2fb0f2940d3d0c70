#[path = "common/json_grammar.rs"]
mod json_grammar;
use lor_vex::Rule;
fn main() {
    let r = std::thread::Builder::new()
        .stack_size(64 << 10)
        .spawn(|| {
            let s = "[[1]]";
            json_grammar::Grammar::Document.parse(s).is_ok()
        })
        .unwrap()
        .join()
        .unwrap();
    println!("tiny thread: {r}");
    let r = std::thread::Builder::new()
        .stack_size(64 << 10)
        .spawn(|| {
            let s = format!("{}1{}", "[".repeat(30000), "]".repeat(30000));
            json_grammar::Grammar::Document.parse(&s).is_ok()
        })
        .unwrap()
        .join()
        .unwrap();
    println!("tiny thread deep: {r}");
}
