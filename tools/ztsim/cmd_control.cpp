// ztsim control: plays the control utility against the kernel driver. It
// loads the driver, starts the default adapter and sends the utility escapes
// (36-byte "UTIL" headers), the client driver's 24- and 40-byte escapes and
// the private IOCTLs (through the graphics kernel's I/O-request road), and
// prints each answer with its status name. Without a request it sends a
// short round of each kind.
#include <sys/mman.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "dxgkrnl_control.h"
#include "registry_store.h"
#include "ztbios_control.h"
#include "ztsim.h"

namespace ztsim {
namespace {

// Checks the command line, brings the simulated adapter up, sends one request or a fixed round,
// prints the answer and unloads the driver. The tables only label output and feed the help text,
// so a code that no table holds is still sent and shows as "unknown". cmdControl fills a Session
// step by step, and the send functions use its handles, so none of them may run before the device
// exists. Apart from the client-driver escapes, which carry their arguments in the record,
// requests pass input and output through LowBuffer mappings that live for one call. A refusal by
// the driver is printed but does not change the exit code.
struct Named {
  uint32_t code;
  const char* name;
};

// Multi-function sub-codes answered by the escape itself (the others go to
// their private IOCTL).
const Named kMultiFunction[] = {
    {7, "forward, status 0"},        {36, "video memory size"},       {37, "nothing, status 0"},
    {61, "SAMM state"},              {66, "forward, new VidPN"},      {94, "forward, information 8"},
    {96, "device set of a view"},    {102, "BIOS date"},              {103, "driver file names"},
    {105, "component name"},         {107, "periodic check"},         {110, "view kind"},
    {111, "format test"},            {122, "rotation of a view"},     {123, "set the clone rotation"},
    {124, "rotation capabilities"},  {125, "power policy"},           {127, "Ambrel request"},
    {136, "clock range"},            {139, "output timing summary"},  {152, "cinematic devices"},
    {153, "cinematic mode"},         {154, "set the cinematic mode"}, {156, "internal thermal sensor"},
    {157, "clock-range table"},      {158, "thermal values"},         {182, "set an output timing"},
    {186, "DDC/CI open"},
    {187, "DDC/CI close"},           {188, "DDC/CI transmit"},        {189, "DDC/CI receive"},
    {191, "view of the request"},    {192, "recommended monitor mode"}, {200, "new VidPN"},
    {207, "clock check"},            {247, "HDMI audio port"},        {263, "version block"},
    {498, "set the HDMI audio port"},
};

// Video escapes of the video path (32-byte records).
const Named kVideoEscapes[] = {
    {3, "colour state"},          {4, "overlay on"},           {5, "overlay off"},
    {6, "overlay video kind"},    {7, "video owner"},
    {8, "store block 1"},         {9, "fetch block 1"},        {10, "performance stamp"},
    {20, "overlay registers"},    {21, "flip pacing set-up"},  {23, "chip class"},
    {24, "video stream table"},   {25, "copy the stream table"}, {28, "store block 2"},
    {29, "fetch block 2"},        {30, "capability list 1 length"}, {31, "capability list 1"},
    {32, "capability list 2 length"}, {33, "capability list 2"}, {34, "capability words"},
    {35, "screen rows"},          {36, "48-byte capability block"}, {37, "store block 3"},
    {38, "fetch block 3"},        {40, "24-byte capability block"}, {44, "allocation index"},
    {45, "capability word"},      {46, "packed-pixel monitor information"},
};

// Sub-commands of the 3D-settings (0x303D) and stereo (0x304D) escapes.
const Named kConfig3D[] = {
    {0, "identity"},                {1, "driver kinds"},              {4, "reset the switches"},
    {10, "vertical sync"},          {11, "set vertical sync"},        {14, "display auto-clear"},
    {15, "set display auto-clear"}, {16, "depth auto-clear"},         {17, "set depth auto-clear"},
    {20, "multisample kind"},       {22, "multisample count"},        {23, "set multisample count"},
    {24, "anisotropic filter"},     {25, "set anisotropic filter"},   {30, "mipmap bias"},
    {31, "set mipmap bias"},        {32, "forced depth"},             {33, "set forced depth"},
    {71, "feature count"},          {72, "feature codes"},            {73, "allowed value count"},
    {74, "allowed values"},         {75, "profile count"},            {76, "profile ids"},
    {77, "default value"},          {78, "profile value"},            {79, "set a profile value"},
    {80, "add a program"},          {81, "remove a program"},         {82, "program names"},
    {100, "multi-GPU availability"}, {101, "multi-GPU mode"},         {102, "set the multi-GPU mode"},
    {103, "multi-GPU output"},      {104, "set the multi-GPU output"}, {105, "multi-GPU constants"},
    {106, "GPU-load display"},      {107, "set the GPU-load display"},
};
// Looked up with the first input word when the utility code is 0x304D.
const Named kStereo[] = {
    {0, "present"},          {1, "parameter kind"},  {2, "allowed value count"}, {3, "allowed values"},
    {4, "default"},          {5, "current value"},   {6, "set a value or the state word"}, {7, "version"},
    {8, "none"},             {9, "program check"},   {10, "program"},        {11, "program records"},
};

// 0x3000, 0x303D and 0x304D have sub-code tables of their own. A further code with sub-codes needs
// its table added to the choice in sendUtility and to printHelp as well as a row here.
const Named kUtilityCodes[] = {
    {0x0008, "capability query"},    {0x2884, "overlay colour"},   {0x3000, "multi-function"},
    {0x3002, "gamma"},               {0x3003, "version handshake"}, {0x300C, "CRT calibration"},
    {0x303D, "3D settings"},         {0x304D, "stereo"},           {0x3100, "performance stamp"},
    {0x3110, "reserved"},            {0x3200, "colour enhancement"}, {0x4004, "HDMI and HD audio"},
    {0x5000, "gray-scale monitor"},
};

// The order matters only for the help listing, since the lookup scans from the start. The values
// have the Windows CTL_CODE layout: in 0x232014 the device type is 0x23 and the function number is
// 0x2014 >> 2 = 0x805.
const Named kIoctls[] = {
    {0x230020, "IOCTL_VIDEO_HANDLE_VIDEOPARAMETERS"},
    {0x230400, "IOCTL_VIDEO_QUERY_AVAIL_MODES"},
    {0x230404, "IOCTL_VIDEO_QUERY_NUM_AVAIL_MODES"},
    {0x23040C, "IOCTL_VIDEO_SET_CURRENT_MODE"},
    {0x230450, "IOCTL_VIDEO_QUERY_POINTER_CAPABILITIES"},
    {0x230468, "IOCTL_VIDEO_QUERY_COLOR_CAPABILITIES"},
    {0x232014, "get a clock"},
    {0x232024, "initialise gamma support"},
    {0x232060, "gamma function"},
    {0x23208C, "set a clock"},
    {0x232140, "gray-scale monitor function"},
    {0x232144, "current timing of a view's device"},
    {0x2326A0, "capability bit list"},
    {0x2326A8, "IOCTL_VIDEO_Zt_MULTI_SET_LOCK_STATUS"},
    {0x2326AC, "take a handle"},
    {0x2326B0, "release a handle"},
    {0x232D14, "IOCTL_MULTI2_QUERY_DRIVER_FAVORITE_WINDOWS_MESSAGE"},
    {0x232D18, "IOCTL_MULTI2_SEND_FAVORITE_WINDOWS_MESSAGE"},
    {0x232D20, "IOCTL_MULTI2_QUERY_PACKED_PIXEL_MONITOR_INFORMATION"},
    {0x232C34, "device capabilities"},
    {0x232C38, "get a device property"},
    {0x232C3C, "set a device property"},
    {0x232C5C, "get a thermal value"},
    {0x232C60, "set a thermal value"},
    {0x232C64, "set the thermal saving mode"},
    {0x232CAC, "set the thermal clock"},
    {0x232CB0, "adapter identity record"},
    {0x232400, "IOCTL_VIDEO_Zt_MULTI_GET_DISPLAY_CONTROL"},
    {0x232408, "IOCTL_VIDEO_Zt_MULTI_GET_DEVICE_ID"},
    {0x232410, "IOCTL_VIDEO_Zt_MULTI_GET_BIOS_VERSION"},
    {0x2324D0, "IOCTL_VIDEO_Zt_MULTI_GET_PANEL_INFO"},
    {0x2324F4, "IOCTL_VIDEO_Zt_MULTI_GET_PRIMARY_DEVICE"},
    {0x2324F8, "IOCTL_VIDEO_Zt_MULTI_SET_PRIMARY_DEVICE"},
    {0x232520, "IOCTL_VIDEO_Zt_MULTI_SUSPEND_PROCESS"},
    {0x232524, "IOCTL_VIDEO_Zt_MULTI_RESUME_PROCESS"},
    {0x23252C, "IOCTL_VIDEO_Zt_MULTI_GET_APP_HWND"},
    {0x232530, "IOCTL_VIDEO_Zt_MULTI_SET_APP_HWND"},
    {0x232578, "IOCTL_VIDEO_Zt_MULTI_INIT_OEM_HOTKEY"},
    {0x23257C, "IOCTL_VIDEO_Zt_MULTI_STOP_OEM_HOTKEY"},
    {0x23258C, "IOCTL_VIDEO_Zt_MULTI_HOTKEY_RESUME_EVENT"},
    {0x2325A0, "IOCTL_VIDEO_Zt_MULTI_CHECK_DEVICE_USABLE"},
    {0x2325EC, "IOCTL_VIDEO_Zt_MULTI_SET_PANEL_REFRESH"},
    {0x2325F0, "IOCTL_VIDEO_Zt_MULTI_GET_PANEL_REFRESH_SUPPORT"},
    {0x2325FC, "IOCTL_VIDEO_Zt_MULTI_UPDATE_DVI"},
    {0x232668, "IOCTL_VIDEO_Zt_MULTI_GET_DEVICE_EDID_INFO"},
    {0x23266C, "IOCTL_VIDEO_Zt_MULTI_NOP"},
    {0x232C30, "IOCTL_VIDEO_Zt_MULTI_SET_DEVICE_POWER"},
    {0x232C74, "DDC/CI open"},
    {0x232C78, "DDC/CI close"},
    {0x232C7C, "DDC/CI transmit"},
    {0x232C80, "DDC/CI receive"},
    {0x232C84, "IOCTL_VIDEO_Zt_MULTI_CONVERT_DEVICE_BITS"},
    {0x232C98, "IOCTL_VIDEO_Zt_MULTI_FORCE_PANEL_REGISTERS"},
    {0x232C9C, "IOCTL_VIDEO_Zt_MULTI_RESTORE_PANEL_REGISTERS"},
    {0x232CD8, "IOCTL_VIDEO_Zt_MULTI_GET_CONNECTED_DEVICES"},
    {0x232CE8, "IOCTL_VIDEO_Zt_MULTI_QUERY_DEVICE_ACCEPTED"},
    {0x232D04, "IOCTL_VIDEO_Zt_MULTI_ENABLE_SIMULTANEOUS"},
    {0x232D10, "IOCTL_VIDEO_Zt_MULTI_GET_SPLIT_STATE"},
    {0x23240C, "IOCTL_VIDEO_Zt_MULTI_GET_CONNECT_STATUS"},
    {0x232CC4, "IOCTL_MULTI2_IOCTL_GET_DEVICE_HISTORIC_STATE"},
    {0x232CDC, "IOCTL_VIDEO_Zt_MULTI_GET_HOTPLUG_DEVICE_COMBINATION_HISTORIC"},
    {0x232C08, "CRT calibration"},
    {0x232404, "IOCTL_VIDEO_Zt_MULTI_SET_DISPLAY_CONTROL"},
    {0x232CE4, "IOCTL_VIDEO_Zt_MULTI_SET_DISPLAY_CONTROL_EX"},
    {0x232D08, "IOCTL_VIDEO_Zt_MULTI_SET_SIMULTANEOUS_DEVICE"},
    {0x232D0C, "IOCTL_VIDEO_Zt_MULTI_GET_SIMULTANEOUS_DEVICE"},
    {0x232544, "IOCTL_VIDEO_Zt_MULTI_GET_DEVICE_REFRESH_RATE"},
    {0x232548, "IOCTL_VIDEO_Zt_MULTI_SET_DEVICE_REFRESH_RATE"},
    {0x232644, "IOCTL_VIDEO_Zt_MULTI_GET_REFRESH_OVERRIDE"},
    {0x232648, "IOCTL_VIDEO_Zt_MULTI_SET_REFRESH_OVERRIDE"},
    {0x23264C, "IOCTL_VIDEO_Zt_MULTI_GET_EXPANSION_STATUS"},
    {0x232650, "IOCTL_VIDEO_Zt_MULTI_SET_EXPANSION_STATUS"},
    {0x232CA8, "IOCTL_MULTI2_SET_EVENT_HANDLE"},
    {0x232CEC, "hot-plug handshake: query"},
    {0x232CF0, "hot-plug handshake: notice"},
    {0x232CF4, "hot-plug handshake: done"},
    {0x232CF8, "hot-plug handshake: plug-in"},
    {0x232CFC, "hot-plug handshake: plug-out"},
    {0x232D24, "IOCTL_VIDEO_Zt_MULTI_GET_OUTPUT_TIMING"},
    {0x232D28, "IOCTL_VIDEO_Zt_MULTI_SET_OUTPUT_TIMING"},
    {0x232C58, "IOCTL_VIDEO_Zt_MULTI_GET_DEVICE_RESOLUTION"},
    {0x232D1C, "IOCTL_VIDEO_Zt_MULTI_GET_OVERLAY_STATE"},
    {0x232C40, "custom mode: add"},
    {0x232C44, "custom mode: remove"},
    {0x232C48, "custom mode: count"},
    {0x232C4C, "custom mode: list"},
    {0x232C50, "custom mode: add for the device's format"},
    {0x232C68, "custom mode: custom timing on or off"},
    {0x232C10, "HDMI: format count"},
    {0x232C14, "HDMI: format list"},
    {0x232C18, "HDMI: current format"},
    {0x232654, "IOCTL_VIDEO_Zt_MULTI_GET_SCALING_INFO"},
    {0x232CB4, "IOCTL_VIDEO_Zt_MULTI_SET_MONITOR_MODE_INFO"},
    {0x232C8C, "IOCTL_VIDEO_Zt_MULTI_QUERY_CURRENT_CUSTOM_RESOLUTION"},
    {0x232628, "IOCTL_VIDEO_Zt_MULTI_SET_POWER_SAVE_MODE"},
    {0x232CD4, "IOCTL_VIDEO_Zt_MULTI_SET_CLOCK_SAVING"},
    {0x232CC0, "IOCTL_MULTI2_IOCTL_RECOMMEND_MONITOR_MODE"},
    {0x232C54, "IOCTL_VIDEO_Zt_MULTI_GET_TV_FORMAT_INFO"},
    {0x232C1C, "HDMI: not served"},
    {0x232C20, "HDMI: signal count"},
    {0x232C24, "HDMI: signal bits"},
    {0x232C28, "HDMI: signal"},
    {0x232C2C, "HDMI: set the signal"},
    {0x23241C, "TV: flicker filter"},           {0x232420, "TV: set the flicker filter"},
    {0x232498, "TV: default flicker filter"},   {0x23242C, "TV: output type"},
    {0x232430, "TV: set the output type"},      {0x232444, "TV: standard"},
    {0x232448, "TV: set the standard"},         {0x232450, "TV: contrast"},
    {0x232454, "TV: set the contrast"},         {0x232458, "TV: default contrast"},
    {0x23245C, "TV: saturation"},               {0x232460, "TV: set the saturation"},
    {0x232464, "TV: default saturation"},       {0x232480, "TV: hue"},
    {0x232484, "TV: set the hue"},              {0x232488, "TV: default hue"},
    {0x23248C, "TV: brightness"},               {0x232490, "TV: set the brightness"},
    {0x232494, "TV: default brightness"},       {0x23249C, "TV: sharpness"},
    {0x2324A0, "TV: set the sharpness"},        {0x2324A4, "TV: default sharpness"},
    {0x2324A8, "TV: aperture"},                 {0x2324AC, "TV: set the aperture"},
    {0x2324B0, "TV: default aperture"},         {0x2324C0, "TV: contraction"},
    {0x2324C4, "TV: set the contraction"},      {0x2324C8, "TV: default contraction"},
    {0x2324CC, "TV: contraction maxima"},       {0x232568, "TV: colour adjustment maxima"},
    {0x23256C, "TV: flicker filter maxima"},    {0x232570, "TV: position"},
    {0x232574, "TV: set the position"},         {0x232614, "TV: save the settings"},
    {0x232680, "TV: output support list"},      {0x232684, "TV: output type of a device"},
    {0x232688, "TV: set the output type of a device"}, {0x23268C, "TV: feature support"},
    {0x232690, "TV: adaptive flicker filter"},  {0x232694, "TV: set the adaptive flicker filter"},
    {0x232698, "TV: feature state"},            {0x23269C, "TV: set a feature state"},
    {0x2326A4, "TV: default feature state"},
};

// Names for escapes whose first record word is 1. Code 23 has no row, so it is sent like the
// others but printed as "unknown".
const Named kUmdGeneral[] = {
    {0, "shared area"},          {1, "take a fence slot"},      {2, "free a fence slot"},
    {3, "track a range"},        {4, "stop tracking"},          {5, "fence page address"},
    {6, "add a HW context buffer"}, {7, "remove a HW context buffer"}, {8, "HW context buffer slot"},
    {9, "query a context"},      {10, "register an event"},     {11, "deactivate an event"},
    {12, "chained adapters"},    {13, "128-byte shared block"}, {14, "raise activity count 1"},
    {15, "lower activity count 1"}, {16, "raise activity count 2"}, {17, "lower activity count 2"},
    {18, "claim a mapped region"}, {19, "claim a region"},      {20, "272-byte shared block"},
    {21, "client data"},         {22, "per-process clock accounting"}, {24, "aperture segment present"},
    {25, "tracking geometry"},   {26, "map the share buffer"},  {27, "unmap the share buffer"},
    {28, "display configuration"},
};
// Names for escapes whose first record word is 2. The codes jump from 5 to 44, so they cannot
// serve as array indexes.
const Named kUmdSetup[] = {
    {0, "MMIO 0x8540 bit 2"}, {1, "memory clock and width"}, {2, "clock level"}, {3, "engine status"},
    {4, "engine clock"},      {5, "segments and features"},  {44, "multi-function 44"}, {45, "multi-function 45"},
};

// Linear search, because the codes are sparse and not sorted in every table. If a code stood
// twice, the first row would win.
const char* nameOf(const Named* table, size_t count, uint32_t code) {
  for (size_t i = 0; i < count; ++i)
    if (table[i].code == code) return table[i].name;
  // A real string rather than null, so callers can hand the result straight to a %s.
  return "unknown";
}
// Takes the table by reference so that the compiler supplies its length; a table that has decayed
// to a pointer needs the three-argument form.
template <size_t N>
const char* nameOf(const Named (&table)[N], uint32_t code) {
  return nameOf(table, N, code);
}

// Names for the status inside an I/O request's status block, where small Win32 error numbers
// appear beside NTSTATUS-style values. It is kept apart from statusName, which ioStatusText tries
// second.
const char* ioStatusName(uint32_t status) {
  switch (status) {
    case 0: return "NO_ERROR";
    case 1: return "ERROR_INVALID_FUNCTION";
    case 87: return "ERROR_INVALID_PARAMETER";
    case 122: return "ERROR_INSUFFICIENT_BUFFER";
    case 0xC01E0303u: return "set the display mode again";
    // Null, unlike nameOf's "unknown", tells ioStatusText to go on to the next source of names.
    default: return nullptr;
  }
}

// Gives a status as number and name, or as bare hex when neither lookup knows it. For example, 122
// becomes "122 (ERROR_INSUFFICIENT_BUFFER)".
std::string ioStatusText(uint32_t status) {
  char text[64];
  const char* name = ioStatusName(status);
  // The local names go first, so the five values listed above keep their meaning here whatever
  // statusName would call them.
  if (!name) name = statusName(status);
  if (name) {
    // Named values print in decimal, even large ones: 0xC01E0303 shows as 3223192323. A name too
    // long for the 64 bytes is cut off, not written past the end.
    snprintf(text, sizeof(text), "%u (%s)", status, name);
  } else {
    snprintf(text, sizeof(text), "0x%08X", status);
  }
  // The return type is std::string, so the characters are copied out before the local array goes
  // away.
  return text;
}

// The utility's buffers carry 32-bit addresses: they live below 2 GB.
struct LowBuffer {
  // Null after a failed mapping; the constructor reports nothing itself, so each user must test
  // this before touching the buffer.
  uint32_t* words = nullptr;
  size_t bytes = 0;
  // Sizes below 4096 are raised to 4096, so even a request without input or output gets a real
  // mapping and a null pointer can only mean failure.
  explicit LowBuffer(size_t size) : bytes(size < 4096 ? 4096 : size) {
    // MAP_32BIT is what keeps the address low enough for a 32-bit record word; memory from the
    // heap could lie above that. Anonymous pages start as zeros, so output words that nobody
    // writes print as 0x00000000.
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_32BIT, -1, 0);
    words = p == MAP_FAILED ? nullptr : static_cast<uint32_t*>(p);
  }
  // The object owns its mapping and unmaps it at the end of the send function. Any printing of the
  // output must therefore come before that, and the address must not be kept for a later request.
  ~LowBuffer() {
    if (words) munmap(words, bytes);
  }
  // The narrowing loses nothing because of MAP_32BIT. A failed buffer would give 0, which the
  // callers have ruled out by then.
  uint32_t address() const { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(words)); }
};

// Prints at most the first 16 words, in hex, on one line. The length is in bytes, and a rest of
// fewer than 4 bytes is dropped: 6 bytes print one word.
void printWords(const char* label, const uint32_t* words, uint32_t bytes) {
  // With no bytes even the label is left out, so an answer without output adds no line.
  if (bytes == 0) return;
  printf("  %s:", label);
  const uint32_t count = bytes / 4 < 16 ? bytes / 4 : 16;
  for (uint32_t i = 0; i < count; ++i) printf(" 0x%08x", words[i]);
  // The dots mark a cut: 64 bytes are exactly 16 words and get none, while 516 bytes are 129
  // words, of which 16 are shown.
  if (bytes / 4 > count) printf(" ...");
  printf("\n");
}

// The adapter pointer serves only the start-up steps in cmdControl. Escapes go out with both
// handles, I/O requests with the adapter handle alone.
struct Session {
  ztplat::DxgkAdapter* adapter = nullptr;
  D3DKMT_HANDLE hAdapter = 0;
  D3DKMT_HANDLE hDevice = 0;
};

// Sends one utility escape and prints the header fields as they stand after the call. Returns 1
// only when the buffers cannot be mapped; a failing escape status still gives 0.
int sendUtility(Session& s, uint32_t code, const std::vector<uint32_t>& input, uint32_t outputBytes, uint32_t view) {
  // The output sum is done in 32 bits. cmdControl's limit of 1 MB keeps it from wrapping, so a new
  // caller must stay within a similar bound.
  LowBuffer in(input.size() * 4 + 4), out(outputBytes + 4);
  if (!in.words || !out.words) {
    fprintf(stderr, "control: no memory below 4 GB for the buffers\n");
    return 1;
  }
  // The test keeps memcpy away from the data pointer of an empty vector, which may be null.
  if (!input.empty()) std::memcpy(in.words, input.data(), input.size() * 4);
  // Nine words make the 36 bytes: code, 0, input address and length, output address and length,
  // the "UTIL" mark, view, 0. Lengths are in bytes, so two input words give 8. A missing input or
  // output has both address and length 0, although its buffer is mapped.
  uint32_t header[9] = {code, 0, input.empty() ? 0 : in.address(), static_cast<uint32_t>(input.size() * 4),
                        outputBytes ? out.address() : 0, outputBytes, 0x5554494Cu, view, 0};
  // The header is passed by pointer and read again below, so it must stay writable. If nothing
  // changes word 0, the "result word" printed is simply the code that was sent.
  const NTSTATUS st = ztplat::dxgkEscape(s.hAdapter, s.hDevice, 0, 1, header, sizeof(header));
  // For these three codes the first input word is a sub-code with a name of its own. Without input
  // there is no such word, so the plain form below is used and input[0] is never read.
  const bool named = code == 0x3000 || code == 0x303D || code == 0x304D;
  if (named && !input.empty()) {
    const char* sub = code == 0x3000   ? nameOf(kMultiFunction, input[0])
                      : code == 0x303D ? nameOf(kConfig3D, input[0])
                                       : nameOf(kStereo, input[0]);
    printf("UTIL 0x%04X (%s, sub-code %u: %s): escape status %s, result word 0x%08x, output length %u\n", code,
           nameOf(kUtilityCodes, code), input[0], sub, statusText(st).c_str(), header[0], header[5]);
  } else {
    printf("UTIL 0x%04X (%s): escape status %s, result word 0x%08x, output length %u\n", code,
           nameOf(kUtilityCodes, code), statusText(st).c_str(), header[0], header[5]);
  }
  // Word 5 may have changed during the call, so the smaller of it and the requested size is
  // printed. With 8 bytes requested and 4 reported, one word appears; a larger report cannot lead
  // past the requested size.
  printWords("output", out.words, outputBytes < header[5] ? outputBytes : header[5]);
  return 0;
}

// Sends a record that holds its arguments directly, with no separate buffers. The same record is
// printed after the call, so changes made to it in place are visible.
int sendUmd(Session& s, uint32_t type, uint32_t code, const std::vector<uint32_t>& args, bool shortForm) {
  // The words not named here start as zero, so arguments left out are sent as 0.
  uint32_t record[10] = {type, code};
  // Ten words less type and code leave room for 8 arguments; further ones are dropped without a
  // message.
  for (size_t i = 0; i < args.size() && i < 8; ++i) record[2 + i] = args[i];
  // The short form is the first six words, so only four arguments reach the driver. A fifth to
  // eighth is stored in the record but is neither sent nor printed.
  const uint32_t size = shortForm ? 24 : 40;
  const NTSTATUS st = ztplat::dxgkEscape(s.hAdapter, s.hDevice, 0, 1, record, size);
  printf("UMD %u/%u (%s, %u bytes): status %s\n", type, code,
         type == 1 ? nameOf(kUmdGeneral, code) : type == 2 ? nameOf(kUmdSetup, code) : "unknown", size,
         statusText(st).c_str());
  printWords("words", record, size);
  return 0;
}

// A video escape: the words fill an input buffer (record words 1 and 3),
// the output buffer is record words 4 and 6.
int sendVideo(Session& s, uint32_t code, const std::vector<uint32_t>& input, uint32_t outputBytes) {
  // Both mappings must outlive the escape, because the record holds nothing but their addresses.
  LowBuffer in(input.size() * 4 + 4), out(outputBytes + 4);
  if (!in.words || !out.words) {
    fprintf(stderr, "control: no memory below 4 GB for the buffers\n");
    return 1;
  }
  if (!input.empty()) std::memcpy(in.words, input.data(), input.size() * 4);
  // Eight words make the 32 bytes. Here the output length sits in word 6, not next to its address
  // as in the utility header, so the two layouts cannot share code that fills them.
  uint32_t record[8] = {code, input.empty() ? 0 : in.address(), 0, static_cast<uint32_t>(input.size() * 4),
                        outputBytes ? out.address() : 0, 0, outputBytes, 0};
  const NTSTATUS st = ztplat::dxgkEscape(s.hAdapter, s.hDevice, 0, 1, record, sizeof(record));
  printf("VIDEO %u (%s): status %s\n", code, nameOf(kVideoEscapes, code), statusText(st).c_str());
  printWords("record", record, sizeof(record));
  // No returned length is read from the record, so the whole requested size is shown, up to the
  // limit in printWords; words that were not written appear as zeros.
  printWords("output", out.words, outputBytes);
  return 0;
}

// Sends one I/O request. Unlike the escapes, it hands over a packet with real pointers and gets
// its result in a separate status block.
int sendIoctl(Session& s, uint32_t code, const std::vector<uint32_t>& input, uint32_t outputBytes) {
  LowBuffer in(input.size() * 4 + 4), out(outputBytes + 4);
  if (!in.words || !out.words) {
    fprintf(stderr, "control: no memory below 4 GB for the buffers\n");
    return 1;
  }
  if (!input.empty()) std::memcpy(in.words, input.data(), input.size() * 4);
  // Cleared first, so a request that never fills the block prints as status 0 (NO_ERROR) with
  // information 0. The request status printed beside it is then the one to go by.
  STATUS_BLOCK status{};
  VIDEO_REQUEST_PACKET packet{};
  packet.IoControlCode = code;
  packet.StatusBlock = &status;
  // An absent input or output is a null pointer with length 0, not a pointer to the unused
  // mapping.
  packet.InputBuffer = input.empty() ? nullptr : in.words;
  packet.InputBufferLength = static_cast<ULONG>(input.size() * 4);
  packet.OutputBuffer = outputBytes ? out.words : nullptr;
  packet.OutputBufferLength = outputBytes;
  const NTSTATUS st = ztplat::dxgkDispatchIoRequest(s.hAdapter, 0, &packet);
  // Two results are shown: "request" is what the dispatch call returned, "status" is what was left
  // in the block. They can differ, so both are needed to judge an answer.
  printf("IOCTL 0x%06X (%s): request %s, status %s, information %llu\n", code, nameOf(kIoctls, code),
         statusText(st).c_str(), ioStatusText(static_cast<uint32_t>(status.Status)).c_str(),
         static_cast<unsigned long long>(status.Information));
  // Information is taken as the count of bytes written and capped at the requested size, which
  // keeps the print within the output asked for. At 0 no output line appears.
  const auto written = static_cast<uint32_t>(status.Information);
  printWords("output", out.words, written < outputBytes ? written : outputBytes);
  return 0;
}

// The lists are made from the lookup tables, so a new row shows up here by itself, while a new
// table needs its own heading and loop.
void printHelp() {
  printf("usage: ztsim control [REQUEST]\n"
         "  util CODE [WORD...] [--out BYTES] [--view N]   a 36-byte \"UTIL\" escape; the words are its input\n"
         "  umd TYPE CODE [WORD...] [--short]              a client-driver escape (40 bytes, 24 with --short)\n"
         "  ioctl CODE [WORD...] [--out BYTES]             a private IOCTL through the I/O-request road\n"
         "  video CODE [WORD...] [--out BYTES]             a 32-byte video escape; the words are its input\n"
         "  (no request: a round of each kind)\n"
         "utility escapes:\n");
  for (const Named& n : kUtilityCodes) printf("  util 0x%04X  %s\n", n.code, n.name);
  printf("multi-function sub-codes answered by the escape (util 0x3000 SUB ...; others go to their IOCTL):\n");
  for (const Named& n : kMultiFunction) printf("  util 0x3000 %-3u  %s\n", n.code, n.name);
  printf("3D-settings sub-commands (util 0x303D SUB [FLAGS VALUE...]):\n");
  for (const Named& n : kConfig3D) printf("  util 0x303D %-3u  %s\n", n.code, n.name);
  printf("stereo sub-commands (util 0x304D SUB [ID INDEX VALUE]):\n");
  for (const Named& n : kStereo) printf("  util 0x304D %-3u  %s\n", n.code, n.name);
  printf("client-driver escapes, type 1:\n");
  for (const Named& n : kUmdGeneral) printf("  umd 1 %-3u  %s\n", n.code, n.name);
  printf("client-driver escapes, type 2:\n");
  for (const Named& n : kUmdSetup) printf("  umd 2 %-3u  %s\n", n.code, n.name);
  printf("private IOCTLs:\n");
  for (const Named& n : kIoctls) printf("  ioctl 0x%06X  %s\n", n.code, n.name);
  printf("video escapes:\n");
  for (const Named& n : kVideoEscapes) printf("  video %-3u  %s\n", n.code, n.name);
}

// Reads one whole argument as a 32-bit number and leaves the target untouched on failure.
bool parseWord(const char* text, uint32_t* value) {
  char* end = nullptr;
  // Base 0 picks the base from the prefix: "16" and "0x10" are both 16, but "010" is octal and
  // gives 8.
  const unsigned long v = std::strtoul(text, &end, 0);
  // The whole text must be used up, so "12x", "08" (which stops after the 0) and an empty argument
  // are refused. Values above 32 bits are refused too, not cut down.
  if (!end || *end || end == text || v > 0xFFFFFFFFul) return false;
  *value = static_cast<uint32_t>(v);
  return true;
}

// Results are joined with |=, so each request is sent even after an earlier one failed, and a
// single failure is enough to make the round return 1.
int defaultRound(Session& s) {
  int rc = 0;
  // In these calls {0} is one input word with the value 0, while {} is no input at all; the two
  // produce different headers.
  rc |= sendUtility(s, 0x3110, {0}, 0, 0);
  // 203 is not in the multi-function table, so this line prints its sub-code as "unknown".
  rc |= sendUtility(s, 0x3000, {203, 0}, 8, 0);
  // 0x1234 is in no utility table, so the round also shows how an unlisted code is answered.
  rc |= sendUtility(s, 0x1234, {0}, 0, 0);
  rc |= sendUmd(s, 1, 12, {}, false);
  rc |= sendUmd(s, 1, 24, {}, false);
  rc |= sendUmd(s, 2, 5, {}, false);
  rc |= sendIoctl(s, 0x232014, {2}, 4);
  rc |= sendIoctl(s, 0x2326AC, {0, 0}, 8);
  // 516 bytes are 129 words; the printout stops after 16.
  rc |= sendIoctl(s, 0x232D14, {0}, 516);
  rc |= sendIoctl(s, 0x230404, {}, 8);
  rc |= sendUtility(s, 0x0008, {0x3000}, 0, 0);
  rc |= sendUtility(s, 0x3200, {0}, 4, 0);
  rc |= sendIoctl(s, 0x232CB0, {106, 0}, 16);
  rc |= sendVideo(s, 23, {}, 4);
  return rc;
}

}  // namespace

// Returns 0 when the requests went out, 1 when the adapter did not start or buffers could not be
// mapped, and 2 for a bad command line.
int cmdControl(int argc, char** argv) {
  // Handled before anything is loaded, so help works without the driver library.
  if (argc > 1 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    printHelp();
    return 0;
  }
  std::string kind = argc > 1 ? argv[1] : "";
  std::vector<uint32_t> words;
  uint32_t outputBytes = 0, view = 0;
  bool shortForm = false;
  // Starts at 2 because argv[1] is the request kind. Options may stand anywhere among the words,
  // and a repeated --out or --view takes the last value. Options that a kind does not use, such as
  // --short with ioctl, are accepted and ignored.
  for (int i = 2; i < argc; ++i) {
    uint32_t value = 0;
    if (std::strcmp(argv[i], "--short") == 0) {
      shortForm = true;
    } else if ((std::strcmp(argv[i], "--out") == 0 || std::strcmp(argv[i], "--view") == 0) && i + 1 < argc &&
               parseWord(argv[i + 1], &value)) {
      (argv[i][2] == 'o' ? outputBytes : view) = value;
      // Steps over the option's value, which would otherwise be read again as an input word.
      ++i;
    } else if (parseWord(argv[i], &value)) {
      words.push_back(value);
    } else {
      // An --out or --view whose value is missing or not a number ends up here as well, since the
      // option's own text is no number.
      fprintf(stderr, "control: unknown argument %s (see ztsim control --help)\n", argv[i]);
      return 2;
    }
  }
  // Checked after the arguments, so a line with both a wrong kind and a wrong argument reports the
  // argument.
  if (!kind.empty() && kind != "util" && kind != "umd" && kind != "ioctl" && kind != "video") {
    fprintf(stderr, "control: unknown request %s (see ztsim control --help)\n", kind.c_str());
    return 2;
  }
  // umd needs a type and a code, the other kinds just a code. The dispatch below reads words[0]
  // and words[1] without further checks and relies on this test.
  const size_t needed = kind == "umd" ? 2 : kind.empty() ? 0 : 1;
  if (words.size() < needed || outputBytes > (1u << 20)) {
    fprintf(stderr, "control: %s needs %zu code word(s) and an output of at most 1 MB\n", kind.c_str(), needed);
    return 2;
  }
  // From here on the simulated machine is touched; all argument errors have already returned.
  ztplat::regEnsureLoaded();
  ztplat::biosResetBoard();
  Session s;
  // Each step needs the result of the one before: the adapter pointer, the started adapter, then
  // its handle, then the device. As NTSTATUS failures are negative, st >= 0 lets success and
  // informational codes pass, and st keeps the first failure for the message.
  NTSTATUS st = ztplat::dxgkLoadDriver("libZtKmd.so");
  if (st >= 0) st = ztplat::dxgkAddAdapter(nullptr, &s.adapter);
  if (st >= 0) st = ztplat::dxgkStartAdapter(s.adapter);
  if (st >= 0) st = ztplat::dxgkOpenAdapter(s.adapter, &s.hAdapter);
  if (st >= 0) st = ztplat::dxgkCreateDevice(s.hAdapter, 0, &s.hDevice);
  if (st < 0) {
    fprintf(stderr, "control: starting the adapter failed, status %s\n", statusText(st).c_str());
    // Called wherever the chain broke, even when loading itself failed, so both ways out after the
    // load attempt end in an unload.
    ztplat::dxgkUnloadDriver();
    return 1;
  }
  int rc = 0;
  if (kind.empty()) {
    rc = defaultRound(s);
  } else if (kind == "util") {
    // The first word is the code and the rest is input: "util 0x3000 102 --out 16" sends code
    // 0x3000 with the single input word 102, printed as "BIOS date".
    rc = sendUtility(s, words[0], std::vector<uint32_t>(words.begin() + 1, words.end()), outputBytes, view);
  } else if (kind == "video") {
    rc = sendVideo(s, words[0], std::vector<uint32_t>(words.begin() + 1, words.end()), outputBytes);
  } else if (kind == "umd") {
    // Two words are taken off the front here: "umd 2 5" is type 2, code 5, with no arguments.
    rc = sendUmd(s, words[0], words[1], std::vector<uint32_t>(words.begin() + 2, words.end()), shortForm);
  } else {
    rc = sendIoctl(s, words[0], std::vector<uint32_t>(words.begin() + 1, words.end()), outputBytes);
  }
  // Comes after the sending and printing, because the requests above need the loaded driver and
  // the open handles.
  ztplat::dxgkUnloadDriver();
  return rc;
}

}  // namespace ztsim
