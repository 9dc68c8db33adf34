# Emscripten's own toolchain file, found beside emcc wherever Emscripten is
# installed (Debian's package links /usr/bin/emcc into its folder).
find_program(VS_PCL_EMCC emcc REQUIRED)
file(REAL_PATH "${VS_PCL_EMCC}" _emcc_real)
get_filename_component(_emscripten_root "${_emcc_real}" DIRECTORY)
include("${_emscripten_root}/cmake/Modules/Platform/Emscripten.cmake")
