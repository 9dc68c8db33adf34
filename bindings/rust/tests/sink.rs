//! convert_into: the text into any std::io::Write, whole through short
//! writes, and the writer's error or panic the caller's again.
mod common;

use std::io::{self, ErrorKind, Write};
use std::panic::{self, AssertUnwindSafe};

use common::{golden, repo};
use vs_pcl::{Converter, Error};

/// Takes at most one byte a write, or fails, or panics, after `budget`
/// bytes.
struct Awkward {
    taken: Vec<u8>,
    budget: usize,
    then: Then,
}

#[derive(Clone, Copy)]
enum Then {
    GoOn,
    Fail,
    Panic,
}

impl Write for Awkward {
    fn write(&mut self, data: &[u8]) -> io::Result<usize> {
        if self.taken.len() >= self.budget {
            match self.then {
                Then::GoOn => {}
                Then::Fail => {
                    return Err(io::Error::new(ErrorKind::BrokenPipe, "the reader has gone"))
                }
                Then::Panic => panic!("the writer gave up"),
            }
        }
        self.taken.push(data[0]);
        Ok(1)
    }

    fn flush(&mut self) -> io::Result<()> {
        Ok(())
    }
}

fn awkward(budget: usize, then: Then) -> Awkward {
    Awkward {
        taken: Vec::new(),
        budget,
        then,
    }
}

#[test]
fn the_text_goes_whole_into_a_writer() {
    let mut converter = Converter::new().unwrap();
    let mut text = Vec::new();
    converter
        .convert_into(repo("examples/long.pcl"), &mut text)
        .unwrap();
    assert!(text == golden("long.txt"));
    let mut one_byte_at_a_time = awkward(usize::MAX, Then::GoOn);
    converter
        .convert_into(repo("examples/letter.pcl"), &mut one_byte_at_a_time)
        .unwrap();
    assert!(one_byte_at_a_time.taken == golden("letter.txt"));
}

#[test]
fn a_writer_error_stops_the_conversion_and_is_returned() {
    let mut converter = Converter::new().unwrap();
    let mut gone = awkward(10, Then::Fail);
    match converter.convert_into(repo("examples/long.pcl"), &mut gone) {
        Err(Error::Io { error, path: None }) => {
            assert_eq!(error.kind(), ErrorKind::BrokenPipe);
            assert_eq!(error.to_string(), "the reader has gone");
        }
        other => panic!("{:?}", other),
    }
    assert_eq!(gone.taken.len(), 10);
    // The library's own errors keep their meaning with a writer.
    let not_a_letter = converter.convert_into(repo("examples/not_a_letter.txt"), &mut Vec::new());
    assert!(
        matches!(not_a_letter, Err(Error::NotALetter { .. })),
        "{:?}",
        not_a_letter
    );
}

#[test]
fn a_writer_panic_goes_on_after_the_library_has_stopped() {
    let mut converter = Converter::new().unwrap();
    let mut panicking = awkward(10, Then::Panic);
    let outcome = panic::catch_unwind(AssertUnwindSafe(|| {
        converter.convert_into(repo("examples/long.pcl"), &mut panicking)
    }));
    let payload = outcome.expect_err("the panic went on");
    assert_eq!(payload.downcast_ref::<&str>(), Some(&"the writer gave up"));
    // The converter is whole and converts again.
    let mut text = Vec::new();
    converter
        .convert_into(repo("examples/letter.pcl"), &mut text)
        .unwrap();
    assert!(text == golden("letter.txt"));
}
