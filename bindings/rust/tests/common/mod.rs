//! What the tests share: the repository's samples and goldens, and a
//! fresh folder for each test's files.
#![allow(dead_code)] // each test file uses its own part

use std::fs;
use std::path::{Path, PathBuf};

/// (sample, encoding, golden): the samples whose texts have goldens.
pub const SAMPLES: [(&str, &str, &str); 4] = [
    ("examples/letter.pcl", "cp437", "letter.txt"),
    ("examples/long.pcl", "cp437", "long.txt"),
    (
        "examples/accents_crlf.pcl",
        "cp437",
        "accents_crlf.cp437.txt",
    ),
    (
        "examples/accents_crlf.pcl",
        "latin1",
        "accents_crlf.latin1.txt",
    ),
];

/// A path under the repository's top folder.
pub fn repo(path: &str) -> PathBuf {
    Path::new(env!("CARGO_MANIFEST_DIR"))
        .join("../..")
        .join(path)
}

/// The golden text tests/fixtures/golden/NAME.
pub fn golden(name: &str) -> Vec<u8> {
    fs::read(repo("tests/fixtures/golden").join(name)).expect("a golden")
}

/// An empty folder of its own for the test `name`.
pub fn scratch(name: &str) -> PathBuf {
    let dir = Path::new(env!("CARGO_TARGET_TMPDIR")).join(name);
    let _ = fs::remove_dir_all(&dir);
    fs::create_dir_all(&dir).expect("a scratch folder");
    dir
}

/// The names in a folder, sorted: to see that nothing was left beside.
pub fn listing(dir: &Path) -> Vec<String> {
    let mut names: Vec<String> = fs::read_dir(dir)
        .expect("a folder")
        .map(|entry| {
            entry
                .expect("an entry")
                .file_name()
                .to_string_lossy()
                .into_owned()
        })
        .collect();
    names.sort();
    names
}

/// A letter of `lines` lines of the long sample's body, large enough for
/// the library to cut into pieces on several threads.
pub fn large_letter(path: &Path, lines: usize) {
    let sample = fs::read_to_string(repo("examples/long.pcl")).expect("long.pcl");
    let body: Vec<&str> = sample.lines().skip(1).collect();
    let mut letter = String::from(";1,\n");
    for line in body.iter().cycle().take(lines) {
        letter.push_str(line);
        letter.push('\n');
    }
    fs::write(path, letter).expect("the large letter");
}
