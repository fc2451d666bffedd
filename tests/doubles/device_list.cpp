// The tests' own device list behind the platform's device list source.
#include "doubles/device_list.h"

#include <mutex>
#include <utility>

#include "platform/errors.h"

namespace platform {

namespace {

// The flag and the records change together under Lock, so a listing on another thread never pairs
// one call's flag with another's records.
struct TDeviceListOverride {
    std::mutex Lock;
    bool FailsOpen = false;
    std::vector<TDeviceRecord> Records;
};

TDeviceListOverride& Override() {
    static TDeviceListOverride list;
    return list;
}

// Returns true even for a refusal, which shows only in the invalid set and the last error.
bool OverrideSet(DeviceInfoSet& set, uint32_t refusedCode) {
    std::vector<TDeviceRecord> records;
    {
        std::lock_guard<std::mutex> lock(Override().Lock);
        if (Override().FailsOpen) {
            SetLastError(refusedCode);
            set = InvalidDeviceInfoSet;
            return true;
        }
        // Copied rather than moved, so the next listing finds the same records again.
        records = Override().Records;
    }
    set = DeviceRecordSetOpen(std::move(records));
    return true;
}

}  // namespace

void SetDeviceListOverride(std::vector<TDeviceRecord> records, bool failOpen) {
    {
        std::lock_guard<std::mutex> lock(Override().Lock);
        Override().FailsOpen = failOpen;
        Override().Records = std::move(records);
    }
    // Plugged in last, when the records are already in place.
    SetDeviceListSource(OverrideSet);
}

void ClearDeviceListOverride() {
    // Unplugged before the records are emptied, the reverse of setting them.
    SetDeviceListSource(nullptr);
    std::lock_guard<std::mutex> lock(Override().Lock);
    Override().FailsOpen = false;
    Override().Records.clear();
}

}  // namespace platform
