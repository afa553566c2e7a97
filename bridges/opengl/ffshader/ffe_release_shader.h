// The release of a hardware shader that the generated-shader cache kept.
#pragma once

namespace zticd {

struct HwContext;
struct HwShader;

// Releases everything the shader holds with this context's options and frees
// the record, as the destruction of a created shader does; nothing for null.
void ffeReleaseHwShader(HwContext* hw, HwShader* shader);

}  // namespace zticd
