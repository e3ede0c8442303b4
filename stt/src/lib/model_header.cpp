/*
 * Walks a whisper model file from front to back and describes the first damage it meets. The
 * header is read and range-checked first, because its numbers then determine the full list of
 * tensors, with shapes and types, that the rest of the file must match one by one. A bounded
 * reader carries the position through each stage and jumps over filter values, token text and
 * tensor data without loading them. Each finding is a short phrase that is finally wrapped into
 * the sentence for the user; an empty phrase means success.
 */
#include "model_header.h"

#include <array>
#include <cstring>
#include <fstream>
#include <map>
#include <system_error>
#include <vector>

#include "os_error.h"

namespace tavrel::stt {

namespace fs = std::filesystem;

namespace {

constexpr uint32_t kGgmlMagic = 0x67676d6c;
// whisper.cpp's frequency bins of its 400-point transform.
constexpr int32_t kFftBins = 201;
// Every whisper model hears 30 s windows as 1,500 frames and decodes at most
// 448 tokens; the decoder's special tokens need the full English vocabulary.
constexpr int32_t kAudioContext = 1500;
constexpr int32_t kTextContext = 448;
constexpr int32_t kSmallestVocabulary = 51864;
constexpr int32_t kLargestVocabulary = 51866;
constexpr int32_t kMostLayers = 64;
// Together with the vocabulary limit this keeps the element counts far below 64 bits: the widest
// token embedding has 8192 x 51866 elements.
constexpr int32_t kWidestState = 8192;
// The quantization version is stored as thousands in the file type.
constexpr int32_t kQuantVersionFactor = 1000;
constexpr int32_t kNewestQuantVersion = 2;
constexpr size_t kLongestTokenBytes = 1024;
constexpr size_t kLongestTensorName = 256;

// ggml's tensor types that a whisper file can hold, with their block layout.
struct TensorType {
  // The number stored in a tensor's description. The ids have a gap after 3, so they are looked up
  // and not used as an index.
  int32_t id;
  const char* name;
  // A quantized type packs this many neighbouring elements into block_bytes bytes. A Q5_0 row of
  // 512 elements is 16 blocks of 22 bytes, that is 352 bytes.
  size_t block_elements;
  size_t block_bytes;
};
constexpr std::array<TensorType, 7> kTensorTypes = {{
    {0, "F32", 1, 4},
    {1, "F16", 1, 2},
    {2, "Q4_0", 32, 18},
    {3, "Q4_1", 32, 20},
    {6, "Q5_0", 32, 22},
    {7, "Q5_1", 32, 24},
    {8, "Q8_0", 32, 34},
}};

const TensorType* tensor_type(int32_t id) {
  for (const TensorType& type : kTensorTypes)
    if (type.id == id)
      return &type;
  return nullptr;
}

// The weight type of the big matrices for a file type (ggml's ftype numbers);
// null for the file types whisper.cpp refuses or aborts on.
const TensorType* weight_type(int32_t ftype) {
  // File types and tensor types are numbered differently: file type 7 means tensor type 8 (Q8_0),
  // while file type 8 means tensor type 6 (Q5_0).
  switch (ftype) {
    case 0:
      return tensor_type(0);
    case 1:
      return tensor_type(1);
    case 2:
      return tensor_type(2);
    case 3:
      return tensor_type(3);
    case 7:
      return tensor_type(8);
    case 8:
      return tensor_type(6);
    case 9:
      return tensor_type(7);
    default:
      return nullptr;
  }
}

// Sizes run from the innermost dimension outwards, and unused dimensions are 1 so that shapes can
// be compared as whole arrays. `seen` is set once the file has delivered the tensor.
struct ExpectedTensor {
  std::array<int64_t, 4> ne;
  int32_t type;
  bool seen = false;
};

// The tensors whisper.cpp creates for these hyper-parameters, by name.
std::map<std::string, ExpectedTensor> expected_tensors(const WhisperHyperParameters& h,
                                                       int32_t wtype) {
  const int32_t f32 = 0;
  // The convolution kernels are never quantized: their rows have 3 elements and could not fill a
  // block of 32. They are F32 in an F32 file and F16 in all others.
  const int32_t vtype = wtype == 0 ? 0 : 1;
  const int64_t s = h.n_audio_state;
  std::map<std::string, ExpectedTensor> tensors;
  const auto add = [&](const std::string& name, std::vector<int64_t> dims, int32_t type) {
    ExpectedTensor t{{1, 1, 1, 1}, type};
    for (size_t i = 0; i < dims.size(); ++i)
      t.ne[i] = dims[i];
    tensors.emplace(name, t);
  };
  // Adds nine tensors; the key projection has no bias, unlike query, value and out.
  const auto attention = [&](const std::string& prefix) {
    add(prefix + "_ln.weight", {s}, f32);
    add(prefix + "_ln.bias", {s}, f32);
    add(prefix + ".query.weight", {s, s}, wtype);
    add(prefix + ".query.bias", {s}, f32);
    add(prefix + ".key.weight", {s, s}, wtype);
    add(prefix + ".value.weight", {s, s}, wtype);
    add(prefix + ".value.bias", {s}, f32);
    add(prefix + ".out.weight", {s, s}, wtype);
    add(prefix + ".out.bias", {s}, f32);
  };
  // Adds six tensors. The inner layer is four times as wide as the state, so a width of 512 gives
  // 2048.
  const auto mlp = [&](const std::string& prefix) {
    add(prefix + ".mlp_ln.weight", {s}, f32);
    add(prefix + ".mlp_ln.bias", {s}, f32);
    add(prefix + ".mlp.0.weight", {s, 4 * s}, wtype);
    add(prefix + ".mlp.0.bias", {4 * s}, f32);
    add(prefix + ".mlp.2.weight", {4 * s, s}, wtype);
    add(prefix + ".mlp.2.bias", {s}, f32);
  };
  add("encoder.positional_embedding", {s, h.n_audio_ctx}, f32);
  add("encoder.conv1.weight", {3, h.n_mels, s}, vtype);
  // The leading 1 matters: shapes are compared exactly, and {1, s} differs from {s}, which would
  // become s x 1 x 1 x 1.
  add("encoder.conv1.bias", {1, s}, f32);
  add("encoder.conv2.weight", {3, s, s}, vtype);
  add("encoder.conv2.bias", {1, s}, f32);
  for (int32_t i = 0; i < h.n_audio_layer; ++i) {
    const std::string block = "encoder.blocks." + std::to_string(i);
    mlp(block);
    attention(block + ".attn");
  }
  add("encoder.ln_post.weight", {s}, f32);
  add("encoder.ln_post.bias", {s}, f32);
  add("decoder.positional_embedding", {s, h.n_text_ctx}, f32);
  add("decoder.token_embedding.weight", {s, h.n_vocab}, wtype);
  // A decoder block has a second attention group and so 24 tensors against 15 in an encoder block.
  // With six layers each, the whole map holds 245 entries.
  for (int32_t i = 0; i < h.n_text_layer; ++i) {
    const std::string block = "decoder.blocks." + std::to_string(i);
    mlp(block);
    attention(block + ".attn");
    attention(block + ".cross_attn");
  }
  add("decoder.ln.weight", {s}, f32);
  add("decoder.ln.bias", {s}, f32);
  return tensors;
}

// Reads the file front to back, never past its end.
class Reader {
 public:
  Reader(std::ifstream& in, uint64_t size) : m_in(in), m_size(size) {}

  // Cannot wrap below zero, because read and skip refuse to move the position beyond m_size.
  uint64_t left() const { return m_size - m_position; }

  bool read(void* out, size_t bytes) {
    if (bytes > left())
      return false;
    m_in.read(static_cast<char*>(out), static_cast<std::streamsize>(bytes));
    if (!m_in)
      return false;
    m_position += bytes;
    return true;
  }
  bool i32(int32_t& value) { return read(&value, sizeof value); }
  bool skip(uint64_t bytes) {
    // Seeking past the end of a file need not fail by itself, so missing data has to be caught
    // here, by comparing with the size.
    if (bytes > left())
      return false;
    m_position += bytes;
    m_in.seekg(static_cast<std::streamoff>(m_position));
    return static_cast<bool>(m_in);
  }

 private:
  std::ifstream& m_in;
  uint64_t m_size;
  uint64_t m_position = 0;
};

std::string check_hyper_parameters(const WhisperHyperParameters& h) {
  const auto in = [](int32_t v, int32_t low, int32_t high) { return v >= low && v <= high; };
  if (!in(h.n_vocab, kSmallestVocabulary, kLargestVocabulary))
    return "its vocabulary has " + std::to_string(h.n_vocab) + " tokens";
  if (h.n_audio_ctx != kAudioContext || h.n_text_ctx != kTextContext)
    return "its context lengths are " + std::to_string(h.n_audio_ctx) + " and " +
           std::to_string(h.n_text_ctx);
  // Both widths must be equal because expected_tensors uses the audio width for the decoder's
  // tensors too.
  if (!in(h.n_audio_state, 1, kWidestState) || h.n_text_state != h.n_audio_state)
    return "its widths are " + std::to_string(h.n_audio_state) + " and " +
           std::to_string(h.n_text_state);
  // The head counts are tested before the remainders, so a header with zero heads is refused
  // before anything is divided by it.
  if (h.n_audio_head < 1 || h.n_text_head < 1 || h.n_audio_state % h.n_audio_head != 0 ||
      h.n_text_state % h.n_text_head != 0)
    return "it has " + std::to_string(h.n_audio_head) + " and " + std::to_string(h.n_text_head) +
           " attention heads for a width of " + std::to_string(h.n_audio_state);
  if (!in(h.n_audio_layer, 1, kMostLayers) || !in(h.n_text_layer, 1, kMostLayers))
    return "it has " + std::to_string(h.n_audio_layer) + " and " +
           std::to_string(h.n_text_layer) + " layers";
  if (h.n_mels != 80 && h.n_mels != 128)
    return "it has " + std::to_string(h.n_mels) + " mel bands";
  // 2007 splits into quantization version 2 and file type 7, which is accepted; 3007 is too new.
  // Negative values need their own test: -1000 would otherwise pass as file type 0.
  if (h.ftype < 0 || h.ftype / kQuantVersionFactor > kNewestQuantVersion ||
      !weight_type(h.ftype % kQuantVersionFactor))
    return "its weight type is " + std::to_string(h.ftype);
  return {};
}

std::string describe_shape(const std::array<int64_t, 4>& ne) {
  std::string text;
  for (int64_t n : ne) {
    if (!text.empty())
      text += " x ";
    text += std::to_string(n);
  }
  return text;
}

// The damage in words, or empty when the structure is sound.
std::string find_damage(Reader& file, const std::optional<WhisperHyperParameters>& expected) {
  uint32_t magic = 0;
  if (!file.read(&magic, sizeof magic) || magic != kGgmlMagic)
    return "it is not a whisper model file";

  WhisperHyperParameters h;
  // The fields are listed in file order, since each read simply takes the next four bytes.
  for (int32_t* field : {&h.n_vocab, &h.n_audio_ctx, &h.n_audio_state, &h.n_audio_head,
                         &h.n_audio_layer, &h.n_text_ctx, &h.n_text_state, &h.n_text_head,
                         &h.n_text_layer, &h.n_mels, &h.ftype})
    if (!file.i32(*field))
      return "it ends inside its header";
  if (std::string wrong = check_hyper_parameters(h); !wrong.empty())
    return wrong;
  if (expected && !(h == *expected))
    return "it does not have the layout of the model it should be";

  int32_t filter_mels = 0;
  int32_t filter_bins = 0;
  if (!file.i32(filter_mels) || !file.i32(filter_bins))
    return "it ends inside its mel filters";
  if (filter_mels != h.n_mels || filter_bins != kFftBins)
    return "its mel filters are " + std::to_string(filter_mels) + " x " +
           std::to_string(filter_bins);
  // The dimensions were checked just above, so the product is small: 80 x 201 floats are 64320
  // bytes.
  if (!file.skip(static_cast<uint64_t>(filter_mels) * filter_bins * sizeof(float)))
    return "it ends inside its mel filters";

  int32_t tokens = 0;
  if (!file.i32(tokens))
    return "it ends inside its vocabulary";
  // The list may be shorter than n_vocab but not longer.
  if (tokens < 0 || tokens > h.n_vocab)
    return "its vocabulary lists " + std::to_string(tokens) + " tokens";
  for (int32_t i = 0; i < tokens; ++i) {
    uint32_t length = 0;
    // The length is unsigned, so a garbled negative number appears as a huge one and is refused by
    // the limit. A token of length 0 is accepted.
    if (!file.read(&length, sizeof length) || length > kLongestTokenBytes || !file.skip(length))
      return "its vocabulary is cut or garbled at token " + std::to_string(i);
  }

  const int32_t file_type = h.ftype % kQuantVersionFactor;
  // weight_type cannot return null here, because check_hyper_parameters has already refused the
  // file types it does not know.
  std::map<std::string, ExpectedTensor> tensors =
      expected_tensors(h, weight_type(file_type)->id);
  size_t seen = 0;
  // The tensor count is not read from the file; tensors follow one another up to its end. Stray
  // bytes after the last one are therefore taken for another description and refused.
  while (file.left() > 0) {
    int32_t dims = 0;
    int32_t name_length = 0;
    int32_t type_id = 0;
    if (!file.i32(dims) || !file.i32(name_length) || !file.i32(type_id))
      return "it ends inside a tensor's description";
    // This bound also keeps the index into `ne` within its four entries.
    if (dims < 1 || dims > 4)
      return "a tensor has " + std::to_string(dims) + " dimensions";
    std::array<int64_t, 4> ne{1, 1, 1, 1};
    for (int32_t d = 0; d < dims; ++d) {
      int32_t n = 0;
      if (!file.i32(n))
        return "it ends inside a tensor's description";
      if (n < 1)
        return "a tensor has a dimension of " + std::to_string(n);
      ne[static_cast<size_t>(d)] = n;
    }
    // Checked before the string is created, so a garbled length cannot ask for a huge allocation.
    if (name_length < 1 || static_cast<size_t>(name_length) > kLongestTensorName)
      return "a tensor's name is " + std::to_string(name_length) + " bytes long";
    std::string name(static_cast<size_t>(name_length), '\0');
    if (!file.read(name.data(), name.size()))
      return "it ends inside a tensor's name";

    auto found = tensors.find(name);
    // The message leaves out the name, which is still arbitrary bytes from the file. Past this
    // point it equals an expected name and can be shown.
    if (found == tensors.end())
      return "it holds an unknown tensor";
    ExpectedTensor& want = found->second;
    if (want.seen)
      return "it holds the tensor " + name + " twice";
    if (ne != want.ne)
      return "the tensor " + name + " is " + describe_shape(ne) + " instead of " +
             describe_shape(want.ne);
    const TensorType* type = tensor_type(type_id);
    if (!type || type_id != want.type)
      return "the tensor " + name + " has the type " + std::to_string(type_id);
    // The shape already equals the expected one, so the factors are bounded and the product cannot
    // overflow.
    const uint64_t elements = static_cast<uint64_t>(ne[0]) * ne[1] * ne[2] * ne[3];
    // Blocks lie along the innermost dimension, so each row must fill them. A row of 100 elements
    // in Q8_0 would leave 4 over and is refused.
    if (ne[0] % static_cast<int64_t>(type->block_elements) != 0)
      return "the tensor " + name + " does not fill whole blocks";
    // A 512 x 51864 embedding has 26554368 elements: 53108736 bytes as F16, or 829824 blocks and
    // 18256128 bytes as Q5_0.
    const uint64_t bytes = elements / type->block_elements * type->block_bytes;
    // A refused skip leaves the position unchanged, so left() still gives the bytes that are
    // present.
    if (!file.skip(bytes))
      return "it ends inside the tensor " + name + " (" + std::to_string(file.left()) + " of " +
             std::to_string(bytes) + " bytes present)";
    want.seen = true;
    ++seen;
  }
  // Unknown and repeated tensors were refused above, so equal counts mean that each expected
  // tensor was found.
  if (seen != tensors.size())
    return "it holds " + std::to_string(seen) + " of its " + std::to_string(tensors.size()) +
           " tensors";
  return {};
}

}  // namespace

WhisperHyperParameters base_en_hyper_parameters() {
  // The values follow the field order of the struct: eight heads and six layers on each side, 80
  // mel bands, and file type 1 for F16 weights.
  return WhisperHyperParameters{51864, 1500, 512, 8, 6, 448, 512, 8, 6, 80, 1};
}

std::string damaged_model_text(const std::string& what) {
  return "The local voice model is damaged (" + what + "). Repair the download in Settings.";
}

Status check_model_structure(const fs::path& path,
                             const std::optional<WhisperHyperParameters>& expected) {
  std::error_code error;
  // The size is taken once and becomes the reader's limit for the whole walk.
  const uint64_t size = fs::file_size(path, error);
  if (error)
    return make_error("Could not read the local voice model: " + error.message());
  std::ifstream in(path, std::ios::binary);
  if (!in)
    return make_error("Could not read the local voice model: " + last_os_error_text());
  Reader reader(in, size);
  if (std::string damage = find_damage(reader, expected); !damage.empty())
    return make_error(damaged_model_text(damage));
  return Status::ok();
}

}  // namespace tavrel::stt
