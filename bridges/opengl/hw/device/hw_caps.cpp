// The implementation limits every context on the back end's adapters
// reports, written over the GL core's defaults when the context is created.
#include "hw/device/hw_caps.h"

#include "context/gl_context.h"

namespace zticd {

namespace {

// Fills a context's limits with fixed numbers that are the same for every chip class; only the
// renderer string depends on the adapter, and the version strings on the context's profile.
// hwGetCapabilities is the entry point: it sets the strings, then calls setLimits, which uses the
// helper here for vertex and fragment programs. The helper gives each native limit the same value
// as its plain counterpart.
void setProgramLimits(GlProgramLimits* p, int32_t parameters, int32_t localParameters, int32_t envParameters) {
  p->instructions = 4096;
  p->nativeInstructions = 4096;
  p->temporaries = 32;
  p->nativeTemporaries = 32;
  p->parameters = parameters;
  p->nativeParameters = parameters;
  p->wordAfterParameters = 16;
  p->attribs = 16;
  p->nativeAttribs = 16;
  p->addressRegisters = 1;
  p->nativeAddressRegisters = 1;
  p->localParameters = localParameters;
  p->envParameters = envParameters;
}

void setLimits(GlLimits* l) {
  l->maxClipPlanes = 6;
  l->maxLights = 8;
  l->limitAfterMaxLights = 64;
  l->maxViewportWidth = 8192;
  l->maxViewportHeight = 8192;
  l->maxDrawBuffers = 8;
  l->maxTextureLodBias = 12;
  l->maxTextureMaxAnisotropy = 16.0f;
  l->maxTextureUnits = 8;
  l->maxTextureCoords = 8;
  // Tied to maxTextureLevels below: raising the size to 16384 would need 15 levels.
  l->maxTextureSize = 8192;
  l->max3dTextureSize = 8192;
  l->maxRectangleTextureSize = 8192;
  l->maxCubeMapTextureSize = 8192;
  l->maxArrayTextureLayers = 512;
  l->maxTextureBufferSize = 0x8000000;
  l->maxVertexTextureImageUnits = 16;
  l->maxGeometryTextureImageUnits = 16;
  l->maxTextureImageUnits = 16;
  // The sum of the three stages above: 3 * 16 = 48.
  l->maxCombinedTextureImageUnits = 48;
  l->minProgramTexelOffset = -8;
  l->maxProgramTexelOffset = 7;
  l->maxTextureLevels = 14;  // 1 + log2(8192)
  l->maxGeometryVaryingComponents = 124;
  l->maxVertexVaryingComponents = 124;
  l->maxVaryingComponents = 124;
  l->maxGeometryUniformComponents = 0x4000;
  l->maxGeometryOutputVertices = 1024;
  l->maxGeometryTotalOutputComponents = 1024;
  l->maxVertexUniformComponents = 0x4000;
  l->maxFragmentUniformComponents = 0x4000;
  l->maxVertexAttribs = 16;
  l->maxVertexBindableUniforms = 12;
  l->maxFragmentBindableUniforms = 12;
  l->maxGeometryBindableUniforms = 12;
  l->maxBindableUniformSize = 0x10000;
  l->maxVertexUniformBlocks = 12;
  l->maxGeometryUniformBlocks = 12;
  l->maxFragmentUniformBlocks = 12;
  // Three stages with 12 blocks each make 36, and there are as many binding points, so each block
  // can have its own.
  l->maxCombinedUniformBlocks = 36;
  l->maxUniformBufferBindings = 36;
  l->maxUniformBlockSize = 0x10000;
  // The default block plus all uniform blocks, in 4-byte components: 0x4000 + 12 * (0x10000 / 4) =
  // 0x34000. It has to be worked out again when the block count or the block size changes.
  l->maxCombinedVertexUniformComponents = 0x34000;
  l->maxCombinedGeometryUniformComponents = 0x34000;
  l->maxCombinedFragmentUniformComponents = 0x34000;
  // Offsets given to glBindBufferRange for uniform buffers must be multiples of this: 512 is
  // accepted, 300 is an error.
  l->uniformBufferOffsetAlignment = 256;
  l->subpixelBits = 4;  // GL asks for at least 4
  l->maxListNesting = 64;
  l->maxEvalOrder = 30;
  l->maxAttribStackDepth = 16;
  l->maxClientAttribStackDepth = 16;
  l->maxNameStackDepth = 128;
  l->drawPixelsViaTexture = 1;
  l->copyPixelsViaTexture = 1;
  l->maxModelviewStackDepth = 32;
  l->maxProjectionStackDepth = 16;
  l->maxTextureStackDepth = 16;
  l->maxProgramMatrixStackDepth = 16;
  l->maxColorMatrixStackDepth = 16;
  l->maxPixelMapTable = 32;
  for (int32_t& word : l->limitsAfterMaxPixelMapTable) word = 0xFFFF;
  l->pointSizeRange[0] = 0.5f;
  l->pointSizeRange[1] = 64.0f;
  l->lineWidthRange[0] = 0.1f;
  l->lineWidthRange[1] = 128.0f;
  // The arguments are parameters, local parameters and environment parameters, in that order;
  // fragment programs get fewer of each.
  setProgramLimits(&l->vertexProgram, 256, 96, 256);
  setProgramLimits(&l->fragmentProgram, 224, 24, 24);
  GlProgramLimits& f = l->fragmentProgram;
  // Only fragment programs have separate arithmetic, texture and indirection counts, so these are
  // set outside the shared helper.
  f.aluInstructions = 4096;
  f.nativeAluInstructions = 4096;
  f.texInstructions = 32;
  f.nativeTexInstructions = 32;
  f.texIndirections = 40;
  f.nativeTexIndirections = 40;
  l->maxRenderbufferSize = 8192;
  l->limitAfterMaxRenderbufferSize = 8192;
  l->maxSamples = 8;
  l->maxTransformFeedbackInterleavedComponents = 64;
  l->maxTransformFeedbackSeparateComponents = 4;
  // Separate capture allows 4 attributes of 4 components, 16 in all, against 64 when interleaved.
  l->maxTransformFeedbackSeparateAttribs = 4;
  for (uint8_t& flag : l->flagsAfterTransformFeedback) flag = 1;
  l->lastLimit = 1024;
}

}  // namespace

void hwGetCapabilities(GlContext* gc, GlLimits* limits) {
  limits->vendor = hwVendorString;
  limits->renderer = hwRendererString(hwAdapterChipClass(gc->services.adapter));
  // The profile selects the strings. ES 1.1 has no shading language, so that field keeps its
  // earlier value, and an unlisted profile leaves both version fields alone.
  switch (gc->contextProfile) {
    case kGcProfileDesktop:
      limits->version = "3.1 19.03.19h";
      limits->shadingLanguageVersion = "1.40";
      // Must agree with the version string above; the ES cases leave these two attributes as they
      // are.
      gc->attributes.majorVersion = 3;
      gc->attributes.minorVersion = 1;
      break;
    case kGcProfileEs11:
      limits->version = "OpenGL ES-CM 1.1";
      break;
    case kGcProfileEs20:
      limits->version = "OpenGL ES 2.0 19.03.19h";
      limits->shadingLanguageVersion = "1.00";
      break;
    default: break;
  }
  // Runs for every profile, so ES contexts report the same numbers as desktop ones. It does not
  // touch the strings set above.
  setLimits(limits);
}

}  // namespace zticd
