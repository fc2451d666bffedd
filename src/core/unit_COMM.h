// unit_COMM: serial port discovery and the routines that carry one connection
// to the device. Standard C++ only; the OS calls go through platform/.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/devices.h"
#include "platform/serial.h"

namespace unit_COMM {

// ---------------------------------------------------------------- port discovery

inline constexpr int CommMin = 1;
inline constexpr int CommMax = 16;
// The window's port list offers the names of slots 1 to CommOffered, then "Not Comm".
inline constexpr int CommOffered = 9;
inline constexpr uint32_t Comm_bMax = 255;

// Slots 1 to 16 hold the matching device names of the latest search; slot 0 unused.
extern std::u16string CommName[CommMax + 1];

// The platform's port marker in a device name: "(COM" on Windows, "(/dev/" on Linux.
const std::u16string& CommPortMarker();

// Refills CommName from the devices present (not cleared first; a 17th match is dropped).
void CommPortSearch();
// One name property of a device as text into Buffer (at most Length bytes).
// A longer text replaces Buffer by one of the size asked for and sets Length.
// True when the property was read and is not empty.
bool GetRegistryProperty(platform::DeviceInfoSet DeviceInfoSet, const platform::DeviceInfoData& DeviceInfoData,
                         platform::TDeviceProperty AProperty, std::vector<uint8_t>& Buffer, uint32_t& Length);

// The device path a chosen port name stands for: on Linux the path in the
// parentheses after "(/dev/", or the name itself when it is a path (a relative
// one, or a bare device name, as platform::TypedPortPath resolves it); on Windows
// "\\.\COM" and every digit after "(COM", or a port as Windows users type it:
// "COM3", "com3" or "\\.\COM3"; a network port ("tcp://HOST:PORT",
// "rfc2217://HOST:PORT") as it is given. Empty when the name holds no port.
// The one routine that turns a port's name into its device, for both front ends.
std::u16string CommPortPath(const std::u16string& portName);
// The same rule for a given marker: "(COM" takes the digits, any other the path.
std::u16string CommPortPathOf(const std::u16string& portName, const std::u16string& marker);
// The port as the operator knows it, in messages and the window's title: its
// device ("COM3" rather than "\\.\COM3", "/dev/ttyUSB0"); the name as given when
// it holds no port; a port typed by hand as given with the path it was taken
// for ("ttyUSB0 (/dev/ttyUSB0)"). A device path gives itself.
std::u16string PortShownName(const std::u16string& portName);

// ---------------------------------------------------------------- serial state

extern platform::SerialHandle CommHandle;  // 0 at start, InvalidSerialHandle once closed
extern bool CommFlag;
extern std::u16string CommBPS;
extern std::u16string CommParity;
extern std::u16string CommDBit;
extern std::u16string CommSBit;
extern platform::TDCB DCBData;

// The fixed line settings: "115200", "None", "8", "1" (window creation and dov send).
void CommSetLineDefaults();

inline constexpr int SendBuf = 512;

// ---------------------------------------------------------------- connection

// Opens the port at the device path (on Windows "\\.\COM" + number) for
// exclusive use; InvalidSerialHandle on failure, the reason in platform::LastError().
// A port another sender holds (a network port: another client, or a server
// that refuses the connection) is tried again every CommBusyPollMs until it
// opens or CommBusyWaitMs have passed (0, the window's: not waited for).
platform::SerialHandle CommPortOpen(const std::u16string& devicePath);
extern uint32_t CommBusyWaitMs;
inline constexpr uint32_t CommBusyPollMs = 100;
bool CommDCBSet(platform::SerialHandle DevNo);
void CommDTR(platform::SerialHandle DevNo, const std::u16string& Flag);
void CommRTS(platform::SerialHandle DevNo, const std::u16string& Flag);
// Completes the frame with its BCC and ETX, writes it to CommHandle and, once
// the port took all of it (or no port is open: "Not Comm"), logs its frame
// line. It fails two ways: false when the frame cannot go out (empty or too
// long, no port, a write that fails or stops short; then no line is logged),
// and EInOutError when the line of a frame that went out cannot be logged
// (unit_File::SendLogFree before the write makes that rare).
bool CommSend(const std::u16string& SendData);
// Waits for a reply: true with its bytes (one character per byte, possibly
// none), false when no byte came within the time ("TimeUp"), whatever the
// bytes of a reply may spell, or when the line went down before the reply
// was in (a network port's server closing: its words are no reply).
bool CommRecvReply(std::u16string& reply);
// Discards input waiting on the port, so that a reply is only ever taken
// from after the frame it answers.
bool CommPurgeInput(platform::SerialHandle DevNo);
// Discards the input waiting and all that comes until none has come for
// quietMs, for at most mostMs in all (a line that never goes quiet); a stop
// signal ends it at once.
void CommDiscardUntilQuiet(platform::SerialHandle DevNo, uint32_t quietMs, uint32_t mostMs);
bool CommPortClose(platform::SerialHandle DevNo);

// Exclusive or of the low bytes of every character after the first.
uint8_t CommBCC(const std::u16string& SendData);
// The bytes CommSend writes for SendData: its characters' low bytes, then BCC and ETX.
std::vector<uint8_t> CommSendBytes(const std::u16string& SendData);

// ---------------------------------------------------------------- tests

// Back to the state at program start: CommName, CommHandle, CommFlag, the texts, DCBData.
void InitUnitCOMM();

}  // namespace unit_COMM
