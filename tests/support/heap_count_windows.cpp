// On Windows the C++ runtime is linked into the test programs, so that the
// malloc and free of its operator new and delete would be wrapped too, and
// every string or vector of the tests counted or failed as the module's.
// The tests' C++ allocations go to the real heap instead, as they do on
// Linux, where libstdc++ calls malloc from its own shared object.
#include <cstdlib>
#include <new>

extern "C" {
void *__real_malloc(size_t size);
void __real_free(void *block);
}

void *operator new(std::size_t size) {
    if (void *block = __real_malloc(size != 0 ? size : 1)) return block;
    throw std::bad_alloc();
}

void *operator new[](std::size_t size) { return ::operator new(size); }
void operator delete(void *block) noexcept { __real_free(block); }
void operator delete[](void *block) noexcept { __real_free(block); }
void operator delete(void *block, std::size_t) noexcept { __real_free(block); }
void operator delete[](void *block, std::size_t) noexcept { __real_free(block); }
