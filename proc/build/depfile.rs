//! The dependencies that a compiler's make-style dependency file (`-MMD -MF`)
//! lists: `obj.o: a.cpp b.h \` and more lines, with the spaces of a path
//! written `\ `, a `#` written `\#` and a `$` written `$$`.

/// The paths after the target's `:`, unescaped, in the order the file lists
/// them; empty when the file has no `:` followed by white space.
pub fn dependencies(text: &str) -> Vec<String> {
    let mut paths = Vec::new();
    let mut current = String::new();
    let mut after_target = false;
    let mut chars = text.chars().peekable();
    while let Some(c) = chars.next() {
        match c {
            '\\' => match chars.peek() {
                Some(&(' ' | '#')) => current.push(chars.next().unwrap_or(' ')),
                Some('\n') => {
                    chars.next();
                    end_word(&mut current, &mut paths, after_target);
                }
                Some('\r') => {
                    chars.next();
                    if chars.peek() == Some(&'\n') {
                        chars.next();
                    }
                    end_word(&mut current, &mut paths, after_target);
                }
                _ => current.push('\\'),
            },
            '$' if chars.peek() == Some(&'$') => {
                chars.next();
                current.push('$');
            }
            ':' if !after_target && ends_target(chars.peek()) => {
                current.clear();
                after_target = true;
            }
            c if c.is_whitespace() => end_word(&mut current, &mut paths, after_target),
            c => current.push(c),
        }
    }
    end_word(&mut current, &mut paths, after_target);
    paths
}

/// Whether a `:` followed by `next` ends the target: a drive's `C:\` does not.
fn ends_target(next: Option<&char>) -> bool {
    match next {
        Some(next) => next.is_whitespace(),
        None => true,
    }
}

fn end_word(current: &mut String, paths: &mut Vec<String>, after_target: bool) {
    if after_target && !current.is_empty() {
        paths.push(std::mem::take(current));
    } else {
        current.clear();
    }
}
