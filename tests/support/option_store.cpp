// The host's option store: values by option number, behind one lock.
#include "option_store.h"

#include <map>
#include <mutex>

namespace vs_host {

namespace {

// Keeps option values in one process-wide map that the setter, the clearers and the lookup reach
// through Store(), each holding the mutex until it returns.
struct OptionStore {
    std::mutex mutex;
    std::map<uint32_t, uint32_t> values;
};

// Built on the first call, which C++ makes thread-safe, so static initialisers elsewhere may use
// it too.
OptionStore &Store() {
    static OptionStore store;
    return store;
}

}  // namespace

void SetGlobalOption(uint32_t option, uint32_t value) {
    std::lock_guard<std::mutex> lock(Store().mutex);
    Store().values[option] = value;
}

void ClearGlobalOption(uint32_t option) {
    std::lock_guard<std::mutex> lock(Store().mutex);
    Store().values.erase(option);
}

void ClearGlobalOptions() {
    std::lock_guard<std::mutex> lock(Store().mutex);
    Store().values.clear();
}

bool FindGlobalOption(uint32_t option, uint32_t *value) {
    std::lock_guard<std::mutex> lock(Store().mutex);
    const auto found = Store().values.find(option);
    // An absent option leaves *value untouched; a stored 0 still counts as found.
    if (found == Store().values.end()) return false;
    *value = found->second;
    return true;
}

}  // namespace vs_host
