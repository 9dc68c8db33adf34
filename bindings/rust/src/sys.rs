//! The C API of libvs_pcl_host as vs_pcl_host.h declares it, written by
//! hand: the part of it this crate calls.  tests/abi.rs compares every
//! size, offset and value here with what the C compiler makes of the
//! header.
#![allow(non_camel_case_types)]

use std::os::raw::{c_char, c_int, c_uint, c_void};

/// enum vs_pcl_result: what every call answers.
pub type vs_pcl_result = c_int;
pub const VS_PCL_OK: vs_pcl_result = 0;
pub const VS_PCL_NOT_LETTER: vs_pcl_result = 1;
pub const VS_PCL_IO_ERROR: vs_pcl_result = 2;
pub const VS_PCL_NO_MEMORY: vs_pcl_result = 3;
pub const VS_PCL_MODULE_ERROR: vs_pcl_result = 4;
pub const VS_PCL_INVALID_ARGUMENT: vs_pcl_result = 5;
pub const VS_PCL_STOPPED: vs_pcl_result = 6;

/// VS_PCL_PRIMARY: the primary result of an extended one.
pub const fn vs_pcl_primary(extended: c_int) -> vs_pcl_result {
    extended & 0xff
}

/// enum vs_pcl_extended, as vs_pcl_extended_result answers it.
pub const VS_PCL_NOT_LETTER_LOOSE_HEADER: c_int = VS_PCL_NOT_LETTER | 1 << 8;
pub const VS_PCL_IO_ERROR_OPEN: c_int = VS_PCL_IO_ERROR | 1 << 8;
pub const VS_PCL_IO_ERROR_READ: c_int = VS_PCL_IO_ERROR | 2 << 8;
pub const VS_PCL_IO_ERROR_SPOOL: c_int = VS_PCL_IO_ERROR | 3 << 8;
pub const VS_PCL_IO_ERROR_WRITE: c_int = VS_PCL_IO_ERROR | 4 << 8;
pub const VS_PCL_IO_ERROR_OUTPUT: c_int = VS_PCL_IO_ERROR | 5 << 8;
pub const VS_PCL_INVALID_ARGUMENT_SAME_FILE: c_int = VS_PCL_INVALID_ARGUMENT | 1 << 8;
pub const VS_PCL_STOPPED_INTERRUPT: c_int = VS_PCL_STOPPED | 1 << 8;

pub const VS_PCL_DEFAULT_BUFFER_KIB: u32 = 64;

/// vs_pcl_converter, opaque.
#[repr(C)]
pub struct vs_pcl_converter {
    _opaque: [u8; 0],
}

/// VwHostFile (vs_pcl.h), opaque here: this crate gives no host files.
#[repr(C)]
pub struct VwHostFile {
    _opaque: [u8; 0],
}

/// enum vs_pcl_source_kind.
pub type vs_pcl_source_kind = c_int;
pub const VS_PCL_SOURCE_PATH: vs_pcl_source_kind = 0;
pub const VS_PCL_SOURCE_FD: vs_pcl_source_kind = 1;
pub const VS_PCL_SOURCE_MEMORY: vs_pcl_source_kind = 2;
pub const VS_PCL_SOURCE_HOST_FILE: vs_pcl_source_kind = 3;

#[repr(C)]
pub struct vs_pcl_source {
    pub kind: vs_pcl_source_kind,
    pub path: *const c_char,
    pub fd: c_int,
    pub data: *const c_void,
    pub size: usize,
    pub file: *mut VwHostFile,
}

pub type vs_pcl_write_fn =
    Option<unsafe extern "C" fn(context: *mut c_void, data: *const c_char, size: usize) -> c_int>;

extern "C" {
    pub fn vs_pcl_open(module_path: *const c_char, converter: *mut *mut vs_pcl_converter) -> c_int;
    pub fn vs_pcl_close(converter: *mut vs_pcl_converter);
    pub fn vs_pcl_message(converter: *const vs_pcl_converter) -> *const c_char;
    pub fn vs_pcl_errno(converter: *const vs_pcl_converter) -> c_int;
    pub fn vs_pcl_extended_result(converter: *const vs_pcl_converter) -> c_int;

    pub fn vs_pcl_set_encoding(converter: *mut vs_pcl_converter, name: *const c_char) -> c_int;
    pub fn vs_pcl_set_strict_header(converter: *mut vs_pcl_converter, strict: c_int) -> c_int;
    pub fn vs_pcl_set_buffer_kib(converter: *mut vs_pcl_converter, kib: u32) -> c_int;
    pub fn vs_pcl_set_jobs(converter: *mut vs_pcl_converter, jobs: c_uint) -> c_int;

    pub fn vs_pcl_convert(
        converter: *mut vs_pcl_converter,
        source: *const vs_pcl_source,
        write: vs_pcl_write_fn,
        context: *mut c_void,
    ) -> c_int;
    pub fn vs_pcl_convert_to_buffer(
        converter: *mut vs_pcl_converter,
        source: *const vs_pcl_source,
        text: *mut *mut c_char,
        size: *mut usize,
    ) -> c_int;
    pub fn vs_pcl_free(text: *mut c_void);
    pub fn vs_pcl_convert_to_path(
        converter: *mut vs_pcl_converter,
        source: *const vs_pcl_source,
        path: *const c_char,
    ) -> c_int;
    pub fn vs_pcl_detect(converter: *mut vs_pcl_converter, source: *const vs_pcl_source) -> c_int;
}
