// The draw's part of the stage-linkage key in the context register block
// and of the stages' variant keys: the flags that follow the draw's state
// rather than the programs.
#pragma once

#include <cstdint>

namespace zticd {

struct HwContext;

// Sets the key's "points are drawn" flag from the vertex stage control
// word (bit 6: the draw rasterises points, by its primitive or by both
// polygon modes GL_POINT) and its two-sided colour flag from the pixel
// variant key's (the back colours are linked beside the front ones).
// Returns 1 when a flag changed, so that the
// linkage must be built again, else 0.
uint32_t hwUpdateLinkageKeyFlags(HwContext* hw);

// Copies the stage control bits the variant selection reads into the
// flag word of each stage's applied key: the vertex stage's bits 0-5 (the
// user clip planes enabled: the program writes a distance for each) and 6
// (points are drawn: a program without a point-size output gets one written
// from the GL point size) and the pixel stage's bit 17 (polygon stipple
// emulated: the program discards by the stipple texture at the window
// position). A stage whose key changed selects its variant again at the
// next finalisation; so does the vertex stage when clip planes were
// transformed again (constantReemit bits 1-6, which this clears), so that a
// reused variant takes the new equations into its literal words. Returns
// the stages (bit i) whose key changed or that must take new values.
uint32_t hwApplyStageControls(HwContext* hw);

}  // namespace zticd
