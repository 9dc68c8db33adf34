//! convert_file: the text put in place whole by the library, the old file
//! standing on any failure, and an output that is the source refused.
mod common;

use std::fs;
use std::os::unix::fs::symlink;

use common::{golden, listing, repo, scratch};
use vs_pcl::{Converter, Error};

#[test]
fn the_text_is_put_in_place_and_replaces_an_old_file() {
    let dir = scratch("the_text_is_put_in_place_and_replaces_an_old_file");
    let output = dir.join("letter.txt");
    let mut converter = Converter::new().unwrap();
    converter
        .convert_file(repo("examples/letter.pcl"), &output)
        .unwrap();
    assert!(fs::read(&output).unwrap() == golden("letter.txt"));
    converter
        .convert_file(repo("examples/long.pcl"), &output)
        .unwrap();
    assert!(fs::read(&output).unwrap() == golden("long.txt"));
    assert_eq!(listing(&dir), ["letter.txt"]);
}

#[test]
fn a_failure_leaves_the_old_file_as_it_was() {
    let dir = scratch("a_failure_leaves_the_old_file_as_it_was");
    let output = dir.join("letter.txt");
    fs::write(&output, "the old text\n").unwrap();
    let failed = vs_pcl::convert_file(repo("examples/not_a_letter.txt"), &output);
    assert!(
        matches!(failed, Err(Error::NotALetter { .. })),
        "{:?}",
        failed
    );
    assert_eq!(fs::read_to_string(&output).unwrap(), "the old text\n");
    assert_eq!(listing(&dir), ["letter.txt"]);
}

#[test]
fn an_output_that_is_the_source_is_refused() {
    let dir = scratch("an_output_that_is_the_source_is_refused");
    let letter = dir.join("letter.pcl");
    fs::copy(repo("examples/letter.pcl"), &letter).unwrap();
    let (hard, soft) = (dir.join("hard.pcl"), dir.join("soft.pcl"));
    fs::hard_link(&letter, &hard).unwrap();
    symlink(&letter, &soft).unwrap();
    let original = fs::read(&letter).unwrap();
    for output in [&letter, &hard, &soft] {
        match vs_pcl::convert_file(&letter, output) {
            Err(Error::SameFile { message }) => {
                assert!(message.contains("same file"), "{}", message)
            }
            other => panic!("{}: {:?}", output.display(), other),
        }
        assert!(
            fs::read(&letter).unwrap() == original,
            "{} was written",
            output.display()
        );
    }
    assert_eq!(listing(&dir), ["hard.pcl", "letter.pcl", "soft.pcl"]);
}
