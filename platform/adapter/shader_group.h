// Runs of one program over several pixels at once (shader_group.cpp). A
// scalar-form program whose words before its end word are one-component
// ALU words (no issue groups, no indexed reads, results only into general
// registers), samples other than the gradient form, and waits is prepared
// once per draw into flat records; a run then takes
// each record in turn and computes its result for every pixel of the group
// before the next record. The general register words the program touches
// are slots, held per pixel; the words of the other files are the same for
// every pixel. Each pixel ends with the words a run of the program on that
// pixel alone gives. Not part of the control interface.
#pragma once

#include <cstdint>

#include "shader_core.h"

namespace ztplat {

constexpr uint32_t kShaderGroupLanes = 16;   // pixels one group run shades
constexpr uint32_t kShaderGroupSlots = 128;  // general register words a prepared program holds per pixel
constexpr uint32_t kShaderGroupWords = 256;  // words before its end a prepared program may have

// The operation of a prepared ALU word a run computes over all lanes at
// once; kGroupKernelOther goes lane by lane through the ALU.
enum ShaderGroupKernel : uint8_t {
  kGroupKernelOther = 0,
  kGroupKernelAdd,
  kGroupKernelMul,
  kGroupKernelMad,
  kGroupKernelCopy,
  kGroupKernelRcp,
};

// Where a prepared word's source comes from.
enum ShaderGroupSource : uint8_t {
  kGroupSourceNone = 0,  // absent: 0, source 1 the word's immediate
  kGroupSourceSlot,      // a general register word, per pixel
  kGroupSourceShared,    // a word of another file, the same for every pixel
  kGroupSourcePrevious,  // the multiply step's running value: the previous word's result
};

struct ShaderGroupWord {
  const ShaderInstr* instr;  // the decoded word: operation, modifiers, result shift
  uint8_t source[3];         // ShaderGroupSource
  uint8_t file[3];           // a shared source's file
  uint16_t at[3];            // a slot, or a shared source's word of its file
  uint16_t dst;              // the slot the result goes to
  // Decided once from the word: which of the common float operations it
  // is (ShaderGroupKernel), how its result is shaped (0 not, 1 saturation
  // alone, 2 shift and saturation), and per source whether its modifier
  // applies (a slot with one) and the flush mask of a slot without one
  // (all ones: no flush, for integer and copy words).
  uint8_t kernel;
  uint8_t reads;   // the sources the kernel reads: 0 to reads - 1 (all three for kGroupKernelOther)
  uint8_t direct;  // each source read is a slot without a modifier
  uint8_t predReg, predNegate;  // the word's predicate, as in *instr
  // A plain copy of a slot onto itself that no multiply step after it
  // reads: a run passes over it.
  uint8_t idle;
  uint8_t shape;
  uint8_t modified[3];
  uint32_t keep[3];
  // A sample: the slots of its four coordinate words and of its four
  // result components, and the word's place in the program.
  bool sample;
  uint16_t coord[4];
  uint16_t out[4];
  uint32_t pc;
};

struct ShaderGroupProgram {
  bool usable = false;
  uint32_t count = 0;  // prepared words (the ALU words)
  uint32_t steps = 0;  // words a run executes: those, the waits and the end word
  uint32_t slots = 0;
  uint16_t slotWord[kShaderGroupSlots] = {};  // the general register word of each slot
  // Set when a word reads the slot before any word writes it: a pixel's
  // run then reads the value its register holds when the run starts.
  uint8_t slotRead[kShaderGroupSlots] = {};
  uint16_t slotOf[kShaderRegisterWords] = {};  // slot + 1 of a general word, 0 for none
  ShaderGroupWord word[kShaderGroupWords] = {};
  const ShaderProgram* program = nullptr;  // the program prepared (its words name a fault)
};

// Prepares p into *g; false (and g->usable false) when p is not a program
// of that form or is longer. A word that repeats what an earlier word
// computes, from the same slots still holding the same words, is prepared
// as a copy of the earlier result.
ZTPLAT_API bool shaderPrepareGroup(const ShaderProgram& p, ShaderGroupProgram* g);
// The slot of general register word `word`, added when g has none for it;
// kShaderGroupSlots when every slot is taken.
ZTPLAT_API uint32_t shaderGroupSlot(ShaderGroupProgram* g, uint32_t word);

// Runs g for `lanes` pixels (at most kShaderGroupLanes): value[s][l] holds
// slot s of pixel l, its register word at the start and at the end. The
// constants, input and predicate words and the textures come from *inv,
// which takes the counts a run leaves (steps, address register, live
// mask). The caller makes sure the program's words fit the invocation's
// step limit (g.steps <= inv->stepLimit). False when the run of a pixel
// stops on a word (a sample the texture unit refuses): *failed is the
// first such pixel and *fault its line; the pixels before it are whole,
// its own slots hold what its run had written when it stopped, and the
// pixels after it are not to be used.
ZTPLAT_API bool shaderRunGroup(const ShaderGroupProgram& g, ShaderInvocation* inv, uint32_t lanes,
                               uint32_t (*value)[kShaderGroupLanes], ShaderFault* fault, uint32_t* failed);

}  // namespace ztplat
