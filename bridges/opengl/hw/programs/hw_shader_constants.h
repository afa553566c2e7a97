// The hardware shader's own constants at draw time: its literal block is
// written once the program is compiled; a draw brings the GPUs of a linked
// adapter that still lack the data up to date, and keeps the stage's
// record of the block (the buffers it binds) current.
#pragma once

namespace zticd {

struct HwContext;

void hwUploadShaderConstants(HwContext* hw, void* hwShader);

}  // namespace zticd
