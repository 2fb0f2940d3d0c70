#!/usr/bin/env python3
"""Writes a crate whose lib.rs holds one `define!` grammar of N rules of realistic
shape: keyword and punctuation literals, char classes, references to earlier
rules, optional and repeated parts, silent elements, mappings, and one to four
alternatives per rule.

    gen_grammar.py OUT_DIR RUNTIME_DIR [N]
"""
import os
import random
import sys


def rule(i, rng):
    name = f"R{i}"
    earlier = [f"R{j}" for j in range(max(0, i - 40), i)] or ["Ident"]
    kind = rng.choice(["seq", "alts", "list", "map", "opt"])
    if kind == "seq":
        a, b = rng.sample(earlier, 2) if len(earlier) > 1 else (earlier[0], earlier[0])
        return f'{name} -> (&\'input str, char) = _ Ws, "kw{i}", _ Ws, \'a\'..=\'z\', _ {a}, _ {b};'
    if kind == "alts":
        alts = []
        for k in range(rng.randint(2, 4)):
            r = rng.choice(earlier)
            alts.append(f'_ "t{i}_{k}", _ {r}')
        return f"{name} -> () = " + " : ".join(alts) + ";"
    if kind == "list":
        r = rng.choice(earlier)
        return f"{name} -> Vec<char> = _ '[', lor_vex::sep_by(Letter, ','), _ ']', _ lor_vex::opt({r});"
    if kind == "map":
        return (f"{name} -> usize from(|s: &str, v: Vec<char>| s.len() + v.len()) "
                f"= lor_vex::recognize(lor_vex::many1('0'..='9')), lor_vex::many0(Letter);")
    r = rng.choice(earlier)
    return f"{name} -> (Option<char>, usize) = lor_vex::opt('-'), Num{i % 7} : _ {r}, lor_vex::opt('+'), Zero;"


def main():
    out, runtime = sys.argv[1], os.path.abspath(sys.argv[2])
    n = int(sys.argv[3]) if len(sys.argv) > 3 else 1000
    rng = random.Random(1)
    os.makedirs(os.path.join(out, "src"), exist_ok=True)
    with open(os.path.join(out, "Cargo.toml"), "w") as f:
        f.write(f'[package]\nname = "bench-grammar"\nversion = "0.1.0"\nedition = "2021"\n\n'
                f'[dependencies]\nlor-vex = {{ path = "{runtime}" }}\n\n[workspace]\n')
    lines = [
        "#![allow(dead_code, unused)]",
        "lor_vex::define! {",
        "    pub grammar Big<str> {",
        "        Ws -> () = _ lor_vex::many0(lor_vex::pred(char::is_whitespace));",
        "        Letter -> char = 'a'..='z' : 'A'..='Z';",
        "        Ident -> &'input str = lor_vex::recognize((Letter, lor_vex::many0(Letter)));",
        "        Zero -> usize from(|| 0) = _ '0', _ Ws;",
    ]
    lines += [f"        Num{k} -> usize try_from(|s: &str| s.parse::<usize>()) "
              f"= lor_vex::recognize(lor_vex::many1('0'..='9'));" for k in range(7)]
    lines += ["        " + rule(i, rng) for i in range(n)]
    lines += ["    }", "}"]
    with open(os.path.join(out, "src", "lib.rs"), "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
