// The default hardware state image, packet by packet at its fixed dwords.
#include "chip/cil_state_image.h"

#include <cstring>
#include <initializer_list>

#include "cil/alloc_thunks.h"
#include "cil/cil_neighbours.h"

namespace zticd {

namespace {

// Builds a 371-dword command image in which every packet has a fixed dword position, so later code
// can patch it by index. The builder zeroes the buffer, lays down the words and registers common
// to all classes, then adds either the class 14 packets or those for every other class. The family
// fixes edit two values in a finished image, so they must run after the build, which would
// overwrite them. The context upload builds its own copy on the stack and hands it to the resource
// update without applying those fixes.
constexpr uint32_t header(uint32_t count, uint32_t group, uint32_t index) {
  return 0x24000000u | (count - 1) << 16 | group << 10 | index << 2;
}

// One register (or a run of them) at dword `at`: the header, then the values.
void reg(uint32_t* image, uint32_t at, uint32_t group, uint32_t index, std::initializer_list<uint32_t> values) {
  // The header takes dword `at` and the values follow from at + 1, so a run fills one dword more
  // than it has values. The eight values at 326 give header 0x240759A4 and end at dword 334.
  image[at] = header(static_cast<uint32_t>(values.size()), group, index);
  for (uint32_t v : values) image[++at] = v;
}
void reg(uint32_t* image, uint32_t at, uint32_t group, uint32_t index, uint32_t value) {
  reg(image, at, group, index, {value});
}

// Register runs shared by every class: {dword, group, index, value}.
struct RegisterAt {
  // Sixteen bits because positions pass 255; the last row sits at 362.
  uint16_t at;
  uint8_t group;
  // A byte fits bits 2 to 9 of the header exactly, so an index cannot spill into the group field
  // above it.
  uint8_t index;
  uint32_t value;
};
// Each row fills two dwords, `at` and at + 1. Positions are absolute, so row order does not
// matter, but a new row must not overlap another packet.
constexpr RegisterAt kCommonRegisters[] = {
    {71, 0, 0, 4},             {73, 23, 5, 0x13000},        {75, 23, 120, 0x100},        {77, 23, 4, 0},
    {83, 23, 8, 0x08100802},   {89, 23, 48, 0},             {91, 23, 64, 0},             {93, 23, 80, 0x801C},
    {95, 23, 88, 0},           {97, 10, 68, 0x80000001},    {99, 10, 72, 0x08204000},    {101, 10, 74, 0x100},
    {103, 10, 82, 0},          {105, 10, 69, 0x80000001},   {107, 10, 148, 0},           {109, 10, 69, 1},
    {111, 10, 64, 0},          {113, 11, 78, 0},            {115, 11, 80, 0},            {117, 11, 0, 0x80000000},
    {124, 13, 0, 0x80000001},  {126, 13, 4, 0x04104000},    {128, 13, 6, 0},             {130, 13, 40, 0x40000000},
    {135, 13, 14, 0},          {163, 3, 128, 0},            {165, 3, 144, 0},            {167, 4, 10, 0},
    {169, 3, 64, 0},           {171, 3, 80, 0x3F800000},    {173, 3, 160, 1},            {175, 3, 161, 0x194},
    {177, 3, 96, 0},           {179, 3, 112, 0},            {181, 3, 188, 0},            {183, 3, 165, 0x2180},
    {185, 3, 166, 0},          {187, 4, 0, 0x13E},          {189, 4, 1, 0},              {191, 4, 2, 0},
    {193, 4, 3, 0},            {195, 5, 0, 0x4080},         {197, 5, 15, 0x88888888},    {199, 6, 0, 0x100000},
    {201, 6, 1, 0xFFFF},       {203, 6, 13, 0x88888888},    {207, 6, 5, 0},              {210, 7, 0, 0x004F2007},
    {212, 7, 1, 0},            {214, 7, 19, 0x88888888},    {216, 7, 20, 0},             {218, 7, 21, 0},
    {222, 7, 8, 0},            {224, 22, 31, 0},            {229, 22, 39, 0},            {234, 22, 121, 0},
    {239, 22, 113, 0},         {244, 7, 4, 0},              {246, 7, 16, 0},             {254, 8, 33, 0},
    {256, 8, 34, 0x88888888},  {265, 17, 0, 0},             {267, 17, 1, 0x08140600},    {300, 18, 32, 4},
    {309, 22, 0, 2},           {311, 22, 1, 0x380},         {313, 22, 2, 0},             {320, 22, 7, 0},
    {322, 22, 26, 0x00C00007}, {324, 22, 27, 0},            {340, 22, 134, 0x88888888},  {362, 0, 0, 0x3D},
};

// Single command words shared by every class: {dword, word}.
struct WordAt {
  uint16_t at;
  uint32_t word;
};
constexpr WordAt kCommonWords[] = {
    {0, 0x54005803},   {1, 0x5400280E},   {2, 0x54003406},   {10, 0x41440015},  {86, 0x56002820},
    {205, 0x54001408}, {206, 0x54001803}, {209, 0x54001804}, {220, 0x54001808}, {221, 0x54001C03},
    {248, 0x54001C04}, {287, 0x55004802}, {342, 0x0900000D}, {344, 3},          {345, 1},
    {350, 0x54005803}, {356, 0x5400280E}, {357, 0x54003406}, {358, 0x54001408}, {359, 0x54001803},
    {360, 0x54001808}, {361, 0x54001C03}, {364, 0x54001C04}, {365, 0x54001804}, {366, 0x55004802},
    {370, 0x54005C01},
};

// The engine waits of wait kinds 5 (group 22, value 1) and 8 (group 2,
// value 8), each followed by the engine flush.
void engineWait(uint32_t* image, uint32_t at, uint32_t group, uint32_t value) {
  // Five dwords in all, with the value written twice. Group 22 turns the third into 0x55360004,
  // group 2 into 0x55220004.
  image[at] = 0x55000008;
  image[at + 1] = value;
  image[at + 2] = 0x55200004u | group << 16;
  image[at + 3] = value;
  image[at + 4] = 0x18040000;
}

}  // namespace

void cilBuildDefaultStateImage(uint32_t* image, uint32_t chipClass) {
  // Dwords that no packet writes must read as zero, such as 343, the draw's start. The upload
  // passes an uninitialised stack array, so nothing else clears them.
  std::memset(image, 0, kCilDefaultStateImageDwords * sizeof(uint32_t));
  const bool c14 = chipClass == kCilChipClass14;
  for (const WordAt& w : kCommonWords) image[w.at] = w.word;
  for (const RegisterAt& r : kCommonRegisters) reg(image, r.at, r.group, r.index, r.value);
  reg(image, 79, 23, 16, {0, 0x10});
  reg(image, 119, 11, 46, {0x23222120, 0x80002524, 0, 0});
  reg(image, 269, 17, 84, {0x49000, 0, 0xFFC00, 0});
  reg(image, 326, 22, 105, {0x3C01, 0, 0, 0, 0, 0, 0, 0});
  if (c14) {
    // The blit writes the class-14 waits into 5-9 and 66-70.
    image[56] = 0x41440003;
    image[139] = 0xFFFFFF00;
    reg(image, 140, 13, 44, 0);
    reg(image, 249, 8, 0, 1);
    reg(image, 251, 8, 1, 0x9A20);
    reg(image, 279, 17, 2, 0);
    reg(image, 282, 17, 18, 0x30);
    reg(image, 284, 17, 212, 0);
    reg(image, 302, 21, 0, 0x20);
    reg(image, 306, 21, 1, 0);
    // Class 14 stops here, which leaves 5-9, 66-70, 258-264, 291-295 and 304-305 zero.
    return;
  }
  engineWait(image, 5, 22, 1);
  engineWait(image, 66, 2, 8);
  reg(image, 249, 8, 0, 0);
  reg(image, 258, 9, 0, 4);
  reg(image, 260, 9, 1, 0x1249);
  reg(image, 263, 9, 17, 0x88888888);
  reg(image, 279, 17, 2, 0x20004000);
  reg(image, 282, 17, 18, 0x1000);
  reg(image, 284, 17, 212, 0x90);
  reg(image, 291, 17, 20, {0, 0, 0, 0});
  reg(image, 302, 21, 0, 1);
  reg(image, 304, 21, 4, 0);
}

void cilApplyImageFamilyFixes(uint32_t* image, uint32_t chipFamily) {
  const bool family9 = chipFamily == 0x90000 || chipFamily == 0x90001;
  // Dword 301 is built as 4, so clearing bit 2 leaves 0.
  if (family9) image[kCilImageFamilyDword] &= ~4u;
  // Turns the closing mode from 0x3D (61) into 0x3C (60). Family 0x40000 gets this change but
  // keeps dword 301 as built.
  if (family9 || chipFamily == 0x40000) image[kCilImageClosingMode] &= ~1u;
}

HRESULT cilWriteDefaultStateImage(CilDevice* device, uint32_t chipClass, CilAllocRecord* allocation) {
  uint32_t image[kCilDefaultStateImageDwords];
  cilBuildDefaultStateImage(image, chipClass);
  CilUpdateRequest update = {};
  update.target = allocation;
  update.flags = kCilImageUpdateFlags;
  // Points into this stack frame, so the bytes must be consumed before the function returns.
  update.source = image;
  update.byteCount = sizeof(image);
  return cilUpdateResourceData(&update, device, nullptr);
}

}  // namespace zticd
