//! Where libvs_pcl_host is linked from: the folder $VS_PCL_LIBDIR names (a
//! CMake build folder, as the Python package's build takes it), with a run
//! path to it, else wherever the linker finds it (installed).  Also tells
//! the ABI test which header the library was built from.
use std::env;
use std::fs;
use std::path::{Path, PathBuf};

fn main() {
    println!("cargo:rerun-if-env-changed=VS_PCL_LIBDIR");
    println!("cargo:rustc-link-lib=dylib=vs_pcl_host");
    let libdir = match env::var_os("VS_PCL_LIBDIR").filter(|dir| !dir.is_empty()) {
        Some(dir) => PathBuf::from(dir),
        None => {
            // The installed header is on the C compiler's own path.
            println!("cargo:rustc-env=VS_PCL_INCLUDE_DIR=");
            return;
        }
    };
    let libdir = fs::canonicalize(&libdir)
        .unwrap_or_else(|failed| panic!("VS_PCL_LIBDIR={}: {}", libdir.display(), failed));
    println!("cargo:rustc-link-search=native={}", libdir.display());
    // Cargo passes this to the crate's own tests and examples only; it
    // does not reach a program that depends on the crate.
    println!("cargo:rustc-link-arg=-Wl,-rpath,{}", libdir.display());
    println!(
        "cargo:rustc-env=VS_PCL_INCLUDE_DIR={}",
        include_dir(&libdir).display()
    );
}

/// The headers beside the library: its source's include/ for a build
/// folder (CMakeCache.txt names the source), else ../include (a prefix).
fn include_dir(libdir: &Path) -> PathBuf {
    let cache = fs::read_to_string(libdir.join("CMakeCache.txt")).unwrap_or_default();
    cache
        .lines()
        .find_map(|line| line.strip_prefix("vs_pcl_SOURCE_DIR:STATIC="))
        .map(|source| Path::new(source).join("include"))
        .unwrap_or_else(|| libdir.join("../include"))
}
