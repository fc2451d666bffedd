// Device lists held in memory, read through the same calls as the OS's own.
#include <atomic>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <unordered_map>

#include "platform/device_records.h"
#include "platform/errors.h"

namespace platform {

namespace {

// Keeps device lists in a table keyed by handle and answers enumeration, property reads and
// destruction from it. A list goes in whole through DeviceRecordSetOpen; its handle then serves
// enumeration, which stores an index in the caller's data, property reads, which use that index,
// and the destroy call that frees the list. One mutex guards the table and the handle counter,
// while the source hook is a separate atomic pointer.
struct TRecordSets {
    std::mutex Lock;
    std::unordered_map<DeviceInfoSet, std::vector<TDeviceRecord>> Sets;
    DeviceInfoSet Next = 0x1000;
};

TRecordSets& RecordSets() {
    static TRecordSets sets;
    return sets;
}

std::atomic<TDeviceListSource> Source{nullptr};

}  // namespace

DeviceInfoSet DeviceRecordSetOpen(std::vector<TDeviceRecord> records) {
    std::lock_guard<std::mutex> lock(RecordSets().Lock);
    // The counter does not step back when a set is destroyed, so a stale handle fails the lookup
    // instead of reaching a newer list.
    const DeviceInfoSet set = RecordSets().Next++;
    RecordSets().Sets.emplace(set, std::move(records));
    return set;
}

bool DeviceRecordSetIs(DeviceInfoSet set) {
    std::lock_guard<std::mutex> lock(RecordSets().Lock);
    return RecordSets().Sets.count(set) != 0;
}

bool DeviceRecordSetEnum(DeviceInfoSet set, uint32_t memberIndex, DeviceInfoData& data) {
    std::lock_guard<std::mutex> lock(RecordSets().Lock);
    const auto found = RecordSets().Sets.find(set);
    if (found == RecordSets().Sets.end()) {
        SetLastError(InvalidHandleError());
        return false;
    }
    // With three records, indexes 0 to 2 succeed and 3 ends the enumeration; an empty list ends it
    // at 0.
    if (memberIndex >= found->second.size()) {
        SetLastError(NoMoreItemsError());
        return false;
    }
    data.Index = memberIndex;
    return true;
}

bool DeviceRecordSetProperty(DeviceInfoSet set, const DeviceInfoData& data, TDeviceProperty property, uint8_t* buffer,
                             uint32_t length, uint32_t* requiredLength) {
    // Copied under the lock and examined after it, so another thread destroying the set cannot
    // pull the record away.
    TDeviceRecord record;
    {
        std::lock_guard<std::mutex> lock(RecordSets().Lock);
        const auto found = RecordSets().Sets.find(set);
        if (found == RecordSets().Sets.end() || data.Index >= found->second.size()) {
            SetLastError(InvalidHandleError());
            return false;
        }
        record = found->second[data.Index];
    }
    if (record.Throws) throw std::runtime_error("device property read failed");
    // A listed error wins over a value stored for the same property.
    if (const auto error = record.Errors.find(property); error != record.Errors.end()) {
        SetLastError(error->second);
        return false;
    }
    const auto value = record.Properties.find(property);
    if (value == record.Properties.end()) {
        SetLastError(NoDataError());
        return false;
    }
    // Text with its terminating NUL, as a registry string property is read.
    const uint32_t needed = static_cast<uint32_t>(value->second.size()) + 1;
    // Set before the length check, so a null buffer can ask for the size: "Ports" needs 6 bytes,
    // and a length of 5 fails.
    if (requiredLength) *requiredLength = needed;
    if (!buffer || length < needed) {
        SetLastError(ShortBufferError());
        return false;
    }
    std::memcpy(buffer, value->second.c_str(), needed);
    return true;
}

bool DeviceRecordSetDestroy(DeviceInfoSet set) {
    std::lock_guard<std::mutex> lock(RecordSets().Lock);
    if (RecordSets().Sets.erase(set) == 0) {
        SetLastError(InvalidHandleError());
        return false;
    }
    return true;
}

size_t DeviceRecordSetsOpen() {
    std::lock_guard<std::mutex> lock(RecordSets().Lock);
    return RecordSets().Sets.size();
}

void SetDeviceListSource(TDeviceListSource source) { Source.store(source); }

bool DeviceListFromSource(DeviceInfoSet& set, uint32_t refusedCode) {
    // Loaded once, so a concurrent reset to nullptr cannot fall between test and call. No lock is
    // held here, which lets a source call DeviceRecordSetOpen.
    const TDeviceListSource source = Source.load();
    return source && source(set, refusedCode);
}

}  // namespace platform
