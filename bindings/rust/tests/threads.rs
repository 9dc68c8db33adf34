//! Converters on several threads at once, a converter moved between
//! threads, and one large letter cut over the library's own threads.
mod common;

use std::thread;

use common::{golden, large_letter, repo, scratch, SAMPLES};
use vs_pcl::Converter;

#[test]
fn threads_convert_at_once_each_on_its_own_converter() {
    // Each thread with settings of its own, which no other may see.
    let workers: Vec<_> = (0..8)
        .map(|worker| {
            let (sample, encoding, expected) = SAMPLES[worker % SAMPLES.len()];
            thread::spawn(move || {
                let mut converter = Converter::new().unwrap();
                converter.set_encoding(encoding).unwrap();
                let expected = golden(expected);
                for _ in 0..50 {
                    let text = converter.convert(repo(sample)).unwrap();
                    assert!(text.as_bytes() == expected, "{} in {}", sample, encoding);
                }
            })
        })
        .collect();
    for worker in workers {
        worker.join().unwrap();
    }
}

#[test]
fn a_converter_moves_to_another_thread() {
    let mut converter = Converter::new().unwrap();
    converter.set_encoding("latin1").unwrap();
    let text = thread::spawn(move || {
        converter
            .convert(repo("examples/accents_crlf.pcl"))
            .unwrap()
    })
    .join()
    .unwrap();
    assert!(text.as_bytes() == golden("accents_crlf.latin1.txt"));
}

#[test]
fn a_large_letter_in_pieces_gives_the_text_of_one_thread() {
    let dir = scratch("a_large_letter_in_pieces_gives_the_text_of_one_thread");
    let letter = dir.join("large.pcl");
    large_letter(&letter, 150_000); // some 6 MiB: past the 4 MiB the library cuts from
    let mut alone = Converter::new().unwrap();
    let expected = alone.convert(&letter).unwrap();
    let mut pieces = Converter::new().unwrap();
    pieces.set_jobs(4).unwrap();
    assert!(pieces.convert(&letter).unwrap() == expected);
    let mut written = Vec::new();
    pieces.convert_into(&letter, &mut written).unwrap();
    assert!(written == expected.as_bytes());
}
