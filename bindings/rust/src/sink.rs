//! The library's write callback over a caller's `std::io::Write`: each
//! chunk written whole; an error or a panic of the writer stops the
//! conversion, is kept, and is the caller's again once the call returns
//! (a panic must not unwind through the library's C frames).
use std::any::Any;
use std::io::{self, Write};
use std::os::raw::{c_char, c_int, c_void};
use std::panic::{self, AssertUnwindSafe};
use std::slice;

pub(crate) enum Failure {
    Write(io::Error),
    Panic(Box<dyn Any + Send>),
}

pub(crate) struct Sink<'a, W: Write> {
    writer: &'a mut W,
    pub(crate) failure: Option<Failure>,
}

impl<'a, W: Write> Sink<'a, W> {
    pub(crate) fn new(writer: &'a mut W) -> Self {
        Sink {
            writer,
            failure: None,
        }
    }
}

/// The callback to give vs_pcl_convert with a pointer to a `Sink<W>`.
pub(crate) unsafe extern "C" fn take<W: Write>(
    context: *mut c_void,
    data: *const c_char,
    size: usize,
) -> c_int {
    // The library calls one chunk at a time, in order, and not again after
    // a stop: this is the only reference to the sink meanwhile.
    let sink = &mut *(context as *mut Sink<W>);
    let chunk = slice::from_raw_parts(data as *const u8, size);
    match panic::catch_unwind(AssertUnwindSafe(|| sink.writer.write_all(chunk))) {
        Ok(Ok(())) => return 0,
        Ok(Err(error)) => sink.failure = Some(Failure::Write(error)),
        Err(payload) => sink.failure = Some(Failure::Panic(payload)),
    }
    1
}
