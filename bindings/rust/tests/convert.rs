//! Texts, verdicts and errors of convert and detect, against the samples
//! and their goldens.
mod common;

use std::io::ErrorKind;

use common::{golden, listing, repo, scratch, SAMPLES};
use vs_pcl::{Converter, Detection, Error};

#[test]
fn texts_equal_the_goldens() {
    for (sample, encoding, expected) in SAMPLES {
        let mut converter = Converter::new().unwrap();
        converter.set_encoding(encoding).unwrap();
        let text = converter.convert(repo(sample)).unwrap();
        assert!(
            text.as_bytes() == golden(expected),
            "{} in {}",
            sample,
            encoding
        );
    }
    assert_eq!(
        vs_pcl::convert(repo("examples/letter.pcl"))
            .unwrap()
            .as_bytes(),
        golden("letter.txt")
    );
}

#[test]
fn raw_text_that_is_not_utf8_keeps_its_bytes() {
    let mut converter = Converter::new().unwrap();
    converter.set_encoding("raw").unwrap();
    match converter.convert(repo("examples/accents_crlf.pcl")) {
        Err(Error::NotUtf8(error)) => {
            assert_eq!(error.into_bytes(), golden("accents_crlf.raw.txt"))
        }
        other => panic!("{:?}", other),
    }
}

#[test]
fn not_a_letter_and_a_loose_header() {
    // (sample, loose header)
    let cases = [
        ("examples/not_a_letter.txt", false),
        ("examples/convert.c", true),
    ];
    for (sample, loose) in cases {
        match vs_pcl::convert(repo(sample)) {
            Err(Error::NotALetter {
                reason,
                loose_header,
            }) => {
                assert_eq!(loose_header, loose, "{}", sample);
                assert_eq!(
                    reason.starts_with("loose header: "),
                    loose,
                    "{}: {}",
                    sample,
                    reason
                );
            }
            other => panic!("{}: {:?}", sample, other),
        }
    }
    // A loose converter takes what only the module takes.
    let mut loose = Converter::new().unwrap();
    loose.set_strict_header(false).unwrap();
    assert!(loose.convert(repo("examples/convert.c")).is_ok());
    assert!(matches!(
        loose.convert(repo("examples/not_a_letter.txt")),
        Err(Error::NotALetter { .. })
    ));
}

#[test]
fn detect_says_what_the_golden_says() {
    let listing = String::from_utf8(golden("detect.txt")).unwrap();
    let mut converter = Converter::new().unwrap();
    for line in listing.lines() {
        let (name, verdict) = line.split_once(": ").unwrap();
        let detected = converter.detect(repo("examples").join(name)).unwrap();
        let letter = verdict == "PC File 5.0 - Letter";
        assert_eq!(
            detected == Detection::Letter,
            letter,
            "{}: {:?}",
            name,
            detected
        );
    }
    match vs_pcl::detect(repo("examples/convert.c")).unwrap() {
        Detection::NotALetter {
            loose_header: true, ..
        } => {}
        other => panic!("{:?}", other),
    }
}

#[test]
fn a_missing_file_is_not_found_and_named() {
    let dir = scratch("a_missing_file_is_not_found_and_named");
    let missing = dir.join("missing.pcl");
    let folder_missing = dir.join("no-such-folder/letter.txt");
    // (what failed, the path the error names)
    let cases = [
        (vs_pcl::convert(&missing).map(|_| ()), &missing),
        (vs_pcl::detect(&missing).map(|_| ()), &missing),
        (
            vs_pcl::convert_file(&missing, dir.join("out.txt")),
            &missing,
        ),
        (
            vs_pcl::convert_file(repo("examples/letter.pcl"), &folder_missing),
            &folder_missing,
        ),
    ];
    for (outcome, named) in cases {
        match outcome {
            Err(Error::Io { error, path }) => {
                assert_eq!(error.kind(), ErrorKind::NotFound);
                assert_eq!(path.as_ref(), Some(named));
                let shown = Error::Io { error, path }.to_string();
                assert!(
                    shown.starts_with(&format!("{}: ", named.display())),
                    "{}",
                    shown
                );
            }
            other => panic!("{}: {:?}", named.display(), other),
        }
    }
    assert!(listing(&dir).is_empty(), "{:?}", listing(&dir));
}

#[test]
fn settings_the_library_refuses() {
    let mut converter = Converter::new().unwrap();
    let refused = [
        converter.set_encoding("klingon"),
        converter.set_encoding("cp437\0"),
        converter.set_buffer_kib(0),
    ];
    for outcome in refused {
        assert!(
            matches!(outcome, Err(Error::InvalidArgument { .. })),
            "{:?}",
            outcome
        );
    }
    // The converter keeps its settings and converts.
    assert_eq!(
        converter
            .convert(repo("examples/letter.pcl"))
            .unwrap()
            .as_bytes(),
        golden("letter.txt")
    );
    match Converter::with_module(repo("no-such-module.so")) {
        Err(Error::Module { message }) => {
            assert!(message.contains("no-such-module.so"), "{}", message)
        }
        Err(other) => panic!("{:?}", other),
        Ok(_) => panic!("a missing module loaded"),
    }
}
