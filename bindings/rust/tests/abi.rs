//! src/sys.rs against vs_pcl_host.h: tests/abi.c, built with the C
//! compiler ($CC, else cc) on the header beside the library build.rs
//! found, prints each layout and value, and they must be what the Rust
//! declarations give.
use std::collections::BTreeMap;
use std::env;
use std::mem::{align_of, size_of, MaybeUninit};
use std::path::Path;
use std::process::Command;

use vs_pcl::sys::*;

/// A field's offset (offset_of! came after Rust 1.63).
macro_rules! offset {
    ($type:ty, $field:ident) => {{
        let value = MaybeUninit::<$type>::uninit();
        let base = value.as_ptr();
        // Only the field's address is taken; nothing is read.
        let field = unsafe { std::ptr::addr_of!((*base).$field) };
        field as usize - base as usize
    }};
}

macro_rules! layout {
    ($table:ident, $type:ty, $name:literal) => {
        $table.insert(format!("size {}", $name), size_of::<$type>() as i64);
        $table.insert(format!("align {}", $name), align_of::<$type>() as i64);
    };
}

fn rust_side() -> BTreeMap<String, i64> {
    let mut table = BTreeMap::new();
    layout!(table, vs_pcl_result, "vs_pcl_result");
    layout!(table, vs_pcl_source_kind, "vs_pcl_source_kind");
    layout!(table, vs_pcl_write_fn, "vs_pcl_write_fn");
    layout!(table, vs_pcl_source, "vs_pcl_source");
    let offsets = [
        ("kind", offset!(vs_pcl_source, kind)),
        ("path", offset!(vs_pcl_source, path)),
        ("fd", offset!(vs_pcl_source, fd)),
        ("data", offset!(vs_pcl_source, data)),
        ("size", offset!(vs_pcl_source, size)),
        ("file", offset!(vs_pcl_source, file)),
    ];
    for (field, offset) in offsets {
        table.insert(format!("offset vs_pcl_source.{}", field), offset as i64);
    }
    let values = [
        ("VS_PCL_OK", VS_PCL_OK),
        ("VS_PCL_NOT_LETTER", VS_PCL_NOT_LETTER),
        ("VS_PCL_IO_ERROR", VS_PCL_IO_ERROR),
        ("VS_PCL_NO_MEMORY", VS_PCL_NO_MEMORY),
        ("VS_PCL_MODULE_ERROR", VS_PCL_MODULE_ERROR),
        ("VS_PCL_INVALID_ARGUMENT", VS_PCL_INVALID_ARGUMENT),
        ("VS_PCL_STOPPED", VS_PCL_STOPPED),
        (
            "VS_PCL_PRIMARY(VS_PCL_IO_ERROR_OUTPUT)",
            vs_pcl_primary(VS_PCL_IO_ERROR_OUTPUT),
        ),
        (
            "VS_PCL_NOT_LETTER_LOOSE_HEADER",
            VS_PCL_NOT_LETTER_LOOSE_HEADER,
        ),
        ("VS_PCL_IO_ERROR_OPEN", VS_PCL_IO_ERROR_OPEN),
        ("VS_PCL_IO_ERROR_READ", VS_PCL_IO_ERROR_READ),
        ("VS_PCL_IO_ERROR_SPOOL", VS_PCL_IO_ERROR_SPOOL),
        ("VS_PCL_IO_ERROR_WRITE", VS_PCL_IO_ERROR_WRITE),
        ("VS_PCL_IO_ERROR_OUTPUT", VS_PCL_IO_ERROR_OUTPUT),
        (
            "VS_PCL_INVALID_ARGUMENT_SAME_FILE",
            VS_PCL_INVALID_ARGUMENT_SAME_FILE,
        ),
        ("VS_PCL_STOPPED_INTERRUPT", VS_PCL_STOPPED_INTERRUPT),
        (
            "VS_PCL_DEFAULT_BUFFER_KIB",
            VS_PCL_DEFAULT_BUFFER_KIB as i32,
        ),
        ("VS_PCL_SOURCE_PATH", VS_PCL_SOURCE_PATH),
        ("VS_PCL_SOURCE_FD", VS_PCL_SOURCE_FD),
        ("VS_PCL_SOURCE_MEMORY", VS_PCL_SOURCE_MEMORY),
        ("VS_PCL_SOURCE_HOST_FILE", VS_PCL_SOURCE_HOST_FILE),
    ];
    for (name, value) in values {
        table.insert(format!("value {}", name), i64::from(value));
    }
    table
}

fn c_side() -> BTreeMap<String, i64> {
    let here = Path::new(env!("CARGO_MANIFEST_DIR")).join("tests");
    let program = Path::new(env!("CARGO_TARGET_TMPDIR")).join("abi");
    let compiler = env::var("CC").unwrap_or_else(|_| "cc".to_string());
    let mut build = Command::new(&compiler);
    build.arg("-std=c11").arg("-Wall").arg("-Werror");
    let include = env!("VS_PCL_INCLUDE_DIR");
    if !include.is_empty() {
        build.arg("-I").arg(include);
    }
    let status = build
        .arg(here.join("abi.c"))
        .arg("-o")
        .arg(&program)
        .status()
        .unwrap_or_else(|failed| panic!("{}: {}", compiler, failed));
    assert!(status.success(), "{} could not build tests/abi.c", compiler);
    let output = Command::new(&program)
        .output()
        .expect("tests/abi.c's program");
    assert!(output.status.success());
    let text = String::from_utf8(output.stdout).expect("ASCII lines");
    text.lines()
        .map(|line| {
            let (name, value) = line.rsplit_once(' ').expect("a name and a value");
            (name.to_string(), value.parse().expect("a number"))
        })
        .collect()
}

#[test]
fn declarations_match_the_header() {
    let (c, rust) = (c_side(), rust_side());
    let mut differences = Vec::new();
    for name in c
        .keys()
        .chain(rust.keys().filter(|name| !c.contains_key(*name)))
    {
        match (c.get(name), rust.get(name)) {
            (Some(a), Some(b)) if a == b => {}
            (a, b) => differences.push(format!("{}: C {:?}, Rust {:?}", name, a, b)),
        }
    }
    assert!(
        differences.is_empty(),
        "sys.rs differs from vs_pcl_host.h:\n{}",
        differences.join("\n")
    );
}
