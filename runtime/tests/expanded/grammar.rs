// The grammars whose expansion `expansion.rs` is: the output of
// `lor-vex-expand grammar.rs` run in this folder, which `make expanded` writes
// and the test `the_file_is_the_expansion_of_its_grammars` compares.

lor_vex::define! {
    grammar calc<str> {
        pub Sum -> (i64, Option<i64>) = Num, _ '+', Num : Num;
        pub Num -> i64 try_from(str::parse::<i64>) = ::lor_vex::recognize(::lor_vex::many1('0'..='9'));
        pub Even -> u32 try_from(even) = Digit;
        pub Small -> u32 try_from(small) = Digit;
        pub Digit -> char = '0'..='9';
    }
}

lor_vex::define! {
    grammar tokens<[Tok]> {
        pub Signs -> Vec<&'input Tok> = ::lor_vex::many1(::lor_vex::token(Tok::Plus)), _ ::lor_vex::Eof;
    }
}
