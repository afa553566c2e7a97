// The draw stages' record of a hardware shader: the register image its
// stage emitter copies (the base block of state words), the program words
// of the selected variant with its code block, and its own constants (the
// literal block, bound as the stage's constant buffers), kept beside the
// shader and refreshed when another variant is selected.
#pragma once

#include <cstdint>

namespace zticd {

struct HwContext;
struct HwShader;
struct ScCompiledShader;

// Makes (first time) and fills the shader's state from its compiled program
// and the variant `entry`: false when the record could not be allocated.
bool hwpFillShaderState(HwContext* hw, HwShader* shader, const ScCompiledShader* entry);
// The constant block and buffers of the state from the shader's block and
// usage masks.
void hwpRefreshStateConstants(HwShader* shader);
// Points the state's program words and code block at another variant.
void hwpSelectStateVariant(HwShader* shader, const ScCompiledShader* entry);
// Makes a finalised variant the one the stage draws with: its code goes
// into GPU memory first when it has none yet or `codeChanged` (its state
// words are built again for the address), then the state points at it.
// False when the code could not be placed (the state keeps the variant it
// had).
bool hwpUseVariant(HwContext* hw, HwShader* shader, ScCompiledShader* entry, bool codeChanged);
// The values of the program's literal constant groups, 64 words a group,
// copied for the literal upload: false when they could not be allocated.
bool hwpCopyLiteralValues(HwContext* hw, HwShader* shader);
// Frees the state and the literal values; nothing for a shader without them.
void hwpReleaseShaderState(HwContext* hw, HwShader* shader);

}  // namespace zticd
