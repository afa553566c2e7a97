// Hardware shaders made from token programs: one HwShader per program,
// compiled once under the context's current variant key of its kind, its
// code made resident, its state words and literal constants filled; and
// their destruction.
#pragma once

#include <atomic>
#include <cstdint>

namespace zticd {

struct HwContext;
struct HwShader;

// The process-wide creation serials of the three kinds (vertex and pixel
// start at 1, geometry at 4); every creation takes one, failed ones too.
extern std::atomic<uint32_t> hwpVertexShaderSerial;
extern std::atomic<uint32_t> hwpGeometryShaderSerial;
extern std::atomic<uint32_t> hwpPixelShaderSerial;
// Null in the driver. A measuring program (through the module's symbol
// table) points it at a function that is handed every token program a
// context is about to compile, to compile the same programs again apart.
extern void (*hwpTokenProgramObserver)(const uint32_t* tokens, uint32_t count);
// Null in the driver. A measuring program points it at a function that is
// handed every program a context compiled, after its compile succeeded: the
// token program, the compile's program kind (0xFFFE vertex, 0xFFFF pixel,
// 0xFFFD geometry) and the length of its code in bytes.
extern void (*hwpCompiledProgramObserver)(const uint32_t* tokens, uint32_t count, uint32_t kind, uint32_t codeBytes);

// True when the program compiled and is ready to draw. *out is always
// written: null when the record could not be allocated, else the record
// (also when the compile failed: the caller destroys it with
// hwpDestroyShader).
bool hwpCreateVertexShader(HwContext* hw, const uint32_t* tokens, uint32_t count, HwShader** out);
// The same, but the program's colour outputs keep the values it writes (the
// compile saturates them otherwise): the program drawn while the vertex
// colour clamp is off.
bool hwpCreateUnclampedVertexShader(HwContext* hw, const uint32_t* tokens, uint32_t count, HwShader** out);
bool hwpCreateGeometryShader(HwContext* hw, const uint32_t* tokens, uint32_t count, HwShader** out);
bool hwpCreatePixelShader(HwContext* hw, const uint32_t* tokens, uint32_t count, HwShader** out);
// Releases everything the shader holds with this context's options and
// frees the record; nothing for null.
void hwpDestroyShader(HwShader* shader, HwContext* hw);

}  // namespace zticd
