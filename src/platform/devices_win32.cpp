// The devices present on Windows, through SetupAPI's ANSI functions. A test's
// device list (the device list source of device_records.h) stands in for them.
#include "platform/devices.h"

#include <windows.h>
#include <setupapi.h>

#include "platform/device_records.h"

namespace platform {

namespace {

// Routes each device call either to the in-memory record sets or to SetupAPI, depending on who
// owns the handle. GetClassDevs asks the list source first and opens a SetupAPI set only when the
// source declines. For SetupAPI sets, enumeration keeps the member's native record per thread, and
// property reads for the same set and index reuse it. The set must be given back through
// DestroyDeviceInfoList, which also drops the kept record.
static_assert(sizeof(HDEVINFO) == sizeof(DeviceInfoSet), "a device set holds a SetupAPI handle");

HDEVINFO SetOf(DeviceInfoSet set) { return reinterpret_cast<HDEVINFO>(set); }

// Our record carries the member index; SetupAPI wants its own record for the
// property reads, so the one of the latest enumeration is kept beside it.
struct TLastMember {
    // Marks the slot as empty. The callers of EnumMember turn the invalid handle away first, so an
    // empty slot is not mistaken for member 0.
    HDEVINFO Set = INVALID_HANDLE_VALUE;
    DWORD Index = 0;
    SP_DEVINFO_DATA Data{};
};
// One per thread, so it needs no lock.
thread_local TLastMember LastMember;

// Reading several properties of one member costs a single enumeration. Asking for another index
// enumerates again and replaces the kept record; a failure leaves it as it was.
bool EnumMember(DeviceInfoSet set, uint32_t index, SP_DEVINFO_DATA& member) {
    if (LastMember.Set == SetOf(set) && LastMember.Index == index) {
        member = LastMember.Data;
        return true;
    }
    member = SP_DEVINFO_DATA{};
    // SetupAPI rejects a record whose cbSize is not filled in.
    member.cbSize = sizeof(SP_DEVINFO_DATA);
    if (!::SetupDiEnumDeviceInfo(SetOf(set), index, &member)) return false;
    LastMember = TLastMember{SetOf(set), index, member};
    return true;
}

DWORD PropertyCode(TDeviceProperty property) {
    switch (property) {
    case TDeviceProperty::FriendlyName: return SPDRP_FRIENDLYNAME;
    case TDeviceProperty::DeviceDesc: return SPDRP_DEVICEDESC;
    case TDeviceProperty::Class: return SPDRP_CLASS;
    case TDeviceProperty::ClassGuid: return SPDRP_CLASSGUID;
    }
    return SPDRP_MAXIMUM_PROPERTY;  // no property: the call fails with ERROR_INVALID_PARAMETER
}

}  // namespace

// A Windows port is typed by its own name (COM3, \\.\COM3): nothing to resolve.
std::u16string TypedPortPath(const std::u16string& typed) { return typed; }

const std::u16string& DevicePortMarker() {
    static const std::u16string marker = u"(COM";
    return marker;
}

DeviceInfoSet GetClassDevs() {
    if (DeviceInfoSet set; DeviceListFromSource(set, ERROR_ACCESS_DENIED)) return set;
    const HDEVINFO set = ::SetupDiGetClassDevsA(nullptr, nullptr, nullptr, DIGCF_PRESENT | DIGCF_ALLCLASSES);
    return set == INVALID_HANDLE_VALUE ? InvalidDeviceInfoSet : reinterpret_cast<DeviceInfoSet>(set);
}

bool EnumDeviceInfo(DeviceInfoSet set, uint32_t memberIndex, DeviceInfoData& data) {
    // Must come before the SetupAPI calls, since a record set's handle is only a table key and
    // means nothing to them.
    if (DeviceRecordSetIs(set)) return DeviceRecordSetEnum(set, memberIndex, data);
    if (set == InvalidDeviceInfoSet) {
        ::SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    LastMember = TLastMember{};  // a fresh look at the set, never a kept record
    SP_DEVINFO_DATA member;
    if (!EnumMember(set, memberIndex, member)) return false;
    data.Index = memberIndex;
    data.Reserved = member.Reserved;
    return true;
}

bool GetDeviceRegistryProperty(DeviceInfoSet set, const DeviceInfoData& data, TDeviceProperty property,
                               uint8_t* buffer, uint32_t length, uint32_t* requiredLength) {
    if (DeviceRecordSetIs(set)) return DeviceRecordSetProperty(set, data, property, buffer, length, requiredLength);
    if (set == InvalidDeviceInfoSet) {
        ::SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    SP_DEVINFO_DATA member;
    if (!EnumMember(set, data.Index, member)) return false;
    // Starts at 0, so the caller gets a defined length even if the call fails without reporting
    // one.
    DWORD required = 0;
    const BOOL ok = ::SetupDiGetDeviceRegistryPropertyA(SetOf(set), &member, PropertyCode(property), nullptr, buffer, length,
                                                        &required);
    // Taken at once, before another call can overwrite it; on success the thread's last error
    // becomes ERROR_SUCCESS.
    const DWORD error = ok ? ERROR_SUCCESS : ::GetLastError();
    if (requiredLength) *requiredLength = required;
    ::SetLastError(error);
    return ok != 0;
}

bool DestroyDeviceInfoList(DeviceInfoSet set) {
    if (DeviceRecordSetIs(set)) return DeviceRecordSetDestroy(set);
    if (set == InvalidDeviceInfoSet) {
        ::SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    // Windows may give a later set the same handle value, and the kept record would then match a
    // set it does not belong to.
    if (LastMember.Set == SetOf(set)) LastMember = TLastMember{};
    return ::SetupDiDestroyDeviceInfoList(SetOf(set)) != 0;
}

}  // namespace platform
