//! The library's answers as Rust errors.  The extended result says what
//! happened and which file an I/O error is about; the message is only
//! ever shown, never read for that.
use std::ffi::CStr;
use std::fmt;
use std::io;
use std::os::raw::c_int;
use std::path::{Path, PathBuf};
use std::string::FromUtf8Error;

use crate::sys;

/// Why a call failed.
#[derive(Debug)]
#[non_exhaustive]
pub enum Error {
    /// The source is not a letter.  `reason` is the library's: "not a PC
    /// File 5.0 letter", or with `loose_header` "loose header: ..." when
    /// only the module takes it (a loose converter converts it:
    /// [`Converter::set_strict_header`](crate::Converter::set_strict_header)).
    NotALetter { reason: String, loose_header: bool },
    /// A read, write or open failed: the errno as an [`io::Error`] (its
    /// `kind()` and `raw_os_error()`), and the file it was about; `path` is
    /// `None` for an error of the caller's own [`std::io::Write`].
    Io {
        error: io::Error,
        path: Option<PathBuf>,
    },
    /// The output is the source, also through a link; nothing was written.
    SameFile { message: String },
    /// The module or the library ran out of memory.
    NoMemory,
    /// The module could not be found or loaded.
    Module { message: String },
    /// An unknown encoding, a value out of range, or a path with a NUL byte.
    InvalidArgument { message: String },
    /// The text is not UTF-8, as the `raw` encoding leaves bytes 128 to 255:
    /// its bytes are in the [`FromUtf8Error`].
    NotUtf8(FromUtf8Error),
    /// A result this crate does not know (the library may add some).
    Other { result: i32, message: String },
}

impl fmt::Display for Error {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        match self {
            Error::NotALetter { reason, .. } => f.write_str(reason),
            Error::Io {
                error,
                path: Some(path),
            } => write!(f, "{}: {}", path.display(), error),
            Error::Io { error, path: None } => write!(f, "{}", error),
            Error::SameFile { message }
            | Error::Module { message }
            | Error::InvalidArgument { message }
            | Error::Other { message, .. } => f.write_str(message),
            Error::NoMemory => f.write_str("out of memory"),
            Error::NotUtf8(_) => f.write_str("the text is not UTF-8 (the raw encoding)"),
        }
    }
}

impl std::error::Error for Error {
    fn source(&self) -> Option<&(dyn std::error::Error + 'static)> {
        match self {
            Error::Io { error, .. } => Some(error),
            Error::NotUtf8(error) => Some(error),
            _ => None,
        }
    }
}

/// The I/O errors that are the destination's; every other one is the
/// source's.
const DESTINATION_ERRORS: [c_int; 2] = [sys::VS_PCL_IO_ERROR_WRITE, sys::VS_PCL_IO_ERROR_OUTPUT];

/// The last answer on a converter: `result` as the call answered it,
/// `source` and `destination` the paths an I/O error may be about.
///
/// # Safety
/// `converter` is a converter of vs_pcl_open, not yet closed.
pub(crate) unsafe fn last(
    converter: *const sys::vs_pcl_converter,
    result: c_int,
    source: Option<&Path>,
    destination: Option<&Path>,
) -> Error {
    let mut extended = sys::vs_pcl_extended_result(converter);
    if sys::vs_pcl_primary(extended) != result {
        extended = result; // a converter that holds only vs_pcl_open's message
    }
    let message = CStr::from_ptr(sys::vs_pcl_message(converter))
        .to_string_lossy()
        .into_owned();
    match sys::vs_pcl_primary(extended) {
        sys::VS_PCL_NOT_LETTER => Error::NotALetter {
            reason: message,
            loose_header: extended == sys::VS_PCL_NOT_LETTER_LOOSE_HEADER,
        },
        sys::VS_PCL_IO_ERROR => {
            let errno = sys::vs_pcl_errno(converter);
            let mut error = io::Error::from_raw_os_error(errno);
            if extended == sys::VS_PCL_IO_ERROR_SPOOL || errno == 0 {
                // The spool's message names the folder that failed, not
                // the source; with no errno the message is all there is.
                error = io::Error::new(error.kind(), message);
            }
            let path = if DESTINATION_ERRORS.contains(&extended) {
                destination
            } else {
                source
            };
            Error::Io {
                error,
                path: path.map(Path::to_path_buf),
            }
        }
        sys::VS_PCL_INVALID_ARGUMENT if extended == sys::VS_PCL_INVALID_ARGUMENT_SAME_FILE => {
            Error::SameFile { message }
        }
        sys::VS_PCL_INVALID_ARGUMENT => Error::InvalidArgument { message },
        sys::VS_PCL_NO_MEMORY => Error::NoMemory,
        sys::VS_PCL_MODULE_ERROR => Error::Module { message },
        _ => Error::Other { result, message },
    }
}
