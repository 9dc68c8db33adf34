//! PC File 5.0 letters to UTF-8 text, through libvs_pcl_host.
//!
//! ```no_run
//! let text = vs_pcl::convert("examples/letter.pcl")?;
//! print!("{}", text);
//! # Ok::<(), vs_pcl::Error>(())
//! ```
//!
//! A [`Converter`] holds the settings (encoding, the strict header check,
//! the threads a large letter converts on) for every document it converts;
//! the free functions [`convert`], [`convert_file`] and [`detect`] each open
//! one with the default settings for the call, loading the module each
//! time: a program that converts many letters keeps a `Converter`.
//!
//! # Finding the library
//! The crate links libvs_pcl_host.  With `VS_PCL_LIBDIR` set to a CMake
//! build folder (`build/` after `cmake --preset release`), build.rs links
//! it from there with a run path to it, so the crate's own tests and
//! examples run with no other setting, and the library loads the module
//! beside itself; without it, the linker's own path finds the installed
//! library.  Cargo gives the run path to this crate's tests and examples
//! only: a program that depends on the crate runs with the library
//! installed, or with `LD_LIBRARY_PATH=$VS_PCL_LIBDIR`.
//!
//! # Threads
//! A `Converter` is `Send` but not `Sync`: the library lets a converter
//! serve one thread at a time and be opened and closed on any, and
//! separate converters convert on separate threads at once.
//!
//! ```compile_fail
//! fn shared<T: Sync>() {}
//! shared::<vs_pcl::Converter>();
//! ```
//!
//! # Files
//! Outputs are the library's to write: [`Converter::convert_file`] has it
//! write beside the file and rename over it only once the text is whole,
//! and refuse an output that is the source.  Paths are Unix paths, bytes
//! as they stand.
pub mod sys;

mod error;
mod sink;

use std::ffi::{CStr, CString};
use std::io::Write;
use std::os::raw::{c_char, c_int, c_void};
use std::os::unix::ffi::OsStrExt;
use std::panic;
use std::path::Path;
use std::ptr::{self, NonNull};
use std::slice;

pub use error::Error;
use sink::{Failure, Sink};

/// What [`Converter::detect`] says of a source.
#[derive(Debug, Clone, PartialEq, Eq)]
pub enum Detection {
    Letter,
    /// As [`Error::NotALetter`] tells it.
    NotALetter {
        reason: String,
        loose_header: bool,
    },
}

/// One converter on the module: its settings and its last message.
pub struct Converter {
    raw: NonNull<sys::vs_pcl_converter>,
}

// The library lets a converter be used from one thread at a time, any
// thread, and closed on any; &mut self keeps it to one at a time.
unsafe impl Send for Converter {}

impl Converter {
    /// A converter on the module the library finds ($VS_PCL_MODULE, else
    /// beside the library), with the settings cp437, strict, one thread.
    pub fn new() -> Result<Converter, Error> {
        Converter::open(None)
    }

    /// A converter on the module at `module_path`.
    pub fn with_module(module_path: impl AsRef<Path>) -> Result<Converter, Error> {
        Converter::open(Some(module_path.as_ref()))
    }

    fn open(module_path: Option<&Path>) -> Result<Converter, Error> {
        let module = module_path.map(c_path).transpose()?;
        let mut raw = ptr::null_mut();
        let result = unsafe {
            sys::vs_pcl_open(
                module.as_ref().map_or(ptr::null(), |path| path.as_ptr()),
                &mut raw,
            )
        };
        let converter = Converter {
            raw: NonNull::new(raw).ok_or(Error::NoMemory)?,
        };
        converter.check(result, module_path, None)?;
        Ok(converter)
    }

    /// How bytes 128 to 255 become UTF-8: "cp437" (the default), "cp850",
    /// "cp852", "cp865", "cp866", "cp1252", "latin1" or "raw", as
    /// `pcl2txt -e` names them; another name is [`Error::InvalidArgument`].
    pub fn set_encoding(&mut self, name: &str) -> Result<(), Error> {
        let name = CString::new(name).map_err(|_| nul_byte("encoding"))?;
        let result = unsafe { sys::vs_pcl_set_encoding(self.raw.as_ptr(), name.as_ptr()) };
        self.check(result, None, None)
    }

    /// `true` (the default): a letter must also start as stored letters
    /// do (`;`, digits, `,`); `false`: the module's verdict alone.
    pub fn set_strict_header(&mut self, strict: bool) -> Result<(), Error> {
        let result =
            unsafe { sys::vs_pcl_set_strict_header(self.raw.as_ptr(), c_int::from(strict)) };
        self.check(result, None, None)
    }

    /// The threads a letter of 4 MiB or more is cut over, to the same
    /// text: 1 (the default) the calling thread alone, 0 one per CPU.
    pub fn set_jobs(&mut self, jobs: u32) -> Result<(), Error> {
        let result = unsafe { sys::vs_pcl_set_jobs(self.raw.as_ptr(), jobs) };
        self.check(result, None, None)
    }

    /// The module's read buffer in KiB (by default the library's choice).
    pub fn set_buffer_kib(&mut self, kib: u32) -> Result<(), Error> {
        let result = unsafe { sys::vs_pcl_set_buffer_kib(self.raw.as_ptr(), kib) };
        self.check(result, None, None)
    }

    /// The letter's text, every line ended by "\n".  Holds it twice at
    /// its peak (the library's block and the `String`);
    /// [`convert_into`](Converter::convert_into) holds 64 KiB.
    pub fn convert(&mut self, path: impl AsRef<Path>) -> Result<String, Error> {
        let path = path.as_ref();
        let c_source = c_path(path)?;
        let source = path_source(&c_source);
        let mut text: *mut c_char = ptr::null_mut();
        let mut size = 0;
        let result = unsafe {
            sys::vs_pcl_convert_to_buffer(self.raw.as_ptr(), &source, &mut text, &mut size)
        };
        self.check(result, Some(path), None)?;
        let bytes = if size == 0 {
            Vec::new()
        } else {
            unsafe { slice::from_raw_parts(text as *const u8, size) }.to_vec()
        };
        unsafe { sys::vs_pcl_free(text as *mut c_void) };
        String::from_utf8(bytes).map_err(Error::NotUtf8)
    }

    /// The letter's text into `writer`, as the library makes it, 64 KiB at
    /// a time.  `writer` is not flushed.  An error of the writer stops the
    /// conversion and is [`Error::Io`] with no path; a panic in it goes on
    /// once the library has stopped.  `Send`, since with
    /// [`set_jobs`](Converter::set_jobs) above 1 the library may call it
    /// from the threads it converts a large letter on (one at a time, in
    /// order).
    pub fn convert_into<W: Write + Send>(
        &mut self,
        path: impl AsRef<Path>,
        writer: &mut W,
    ) -> Result<(), Error> {
        let path = path.as_ref();
        let c_source = c_path(path)?;
        let source = path_source(&c_source);
        let mut sink = Sink::new(writer);
        // The library calls back only within this call, so the sink
        // outlives every use of the pointer.
        let result = unsafe {
            sys::vs_pcl_convert(
                self.raw.as_ptr(),
                &source,
                Some(sink::take::<W>),
                &mut sink as *mut Sink<W> as *mut c_void,
            )
        };
        match sink.failure {
            Some(Failure::Write(error)) => Err(Error::Io { error, path: None }),
            Some(Failure::Panic(payload)) => panic::resume_unwind(payload),
            None => self.check(result, Some(path), None),
        }
    }

    /// The letter's text into the file at `destination`, which the library
    /// writes beside it and renames over it once whole: on any error a
    /// file there stands as it was.  A destination that is the source,
    /// also through a link, is [`Error::SameFile`], before anything is
    /// written.
    pub fn convert_file(
        &mut self,
        source: impl AsRef<Path>,
        destination: impl AsRef<Path>,
    ) -> Result<(), Error> {
        let (source, destination) = (source.as_ref(), destination.as_ref());
        let c_source = c_path(source)?;
        let c_destination = c_path(destination)?;
        let result = unsafe {
            sys::vs_pcl_convert_to_path(
                self.raw.as_ptr(),
                &path_source(&c_source),
                c_destination.as_ptr(),
            )
        };
        self.check(result, Some(source), Some(destination))
    }

    /// Whether the source is a letter, reading only its header line.
    pub fn detect(&mut self, path: impl AsRef<Path>) -> Result<Detection, Error> {
        let path = path.as_ref();
        let c_source = c_path(path)?;
        let result = unsafe { sys::vs_pcl_detect(self.raw.as_ptr(), &path_source(&c_source)) };
        match self.check(result, Some(path), None) {
            Ok(()) => Ok(Detection::Letter),
            Err(Error::NotALetter {
                reason,
                loose_header,
            }) => Ok(Detection::NotALetter {
                reason,
                loose_header,
            }),
            Err(error) => Err(error),
        }
    }

    fn check(
        &self,
        result: c_int,
        source: Option<&Path>,
        destination: Option<&Path>,
    ) -> Result<(), Error> {
        if result == sys::VS_PCL_OK {
            return Ok(());
        }
        Err(unsafe { error::last(self.raw.as_ptr(), result, source, destination) })
    }
}

impl Drop for Converter {
    fn drop(&mut self) {
        unsafe { sys::vs_pcl_close(self.raw.as_ptr()) }
    }
}

/// The letter's text, on a converter opened for the call.
pub fn convert(path: impl AsRef<Path>) -> Result<String, Error> {
    Converter::new()?.convert(path)
}

/// The letter's text into a file, as [`Converter::convert_file`] writes it.
pub fn convert_file(source: impl AsRef<Path>, destination: impl AsRef<Path>) -> Result<(), Error> {
    Converter::new()?.convert_file(source, destination)
}

/// Whether the source is a letter, as [`Converter::detect`] says.
pub fn detect(path: impl AsRef<Path>) -> Result<Detection, Error> {
    Converter::new()?.detect(path)
}

fn c_path(path: &Path) -> Result<CString, Error> {
    CString::new(path.as_os_str().as_bytes()).map_err(|_| nul_byte("path"))
}

fn nul_byte(what: &str) -> Error {
    Error::InvalidArgument {
        message: format!("the {} holds a NUL byte", what),
    }
}

fn path_source(path: &CStr) -> sys::vs_pcl_source {
    sys::vs_pcl_source {
        kind: sys::VS_PCL_SOURCE_PATH,
        path: path.as_ptr(),
        fd: -1,
        data: ptr::null(),
        size: 0,
        file: ptr::null_mut(),
    }
}
