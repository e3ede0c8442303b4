/*
 * Writes a complete model file in one forward pass: magic number, hyper-parameters, mel filter
 * bank, token texts, then the tensors. A small writer class puts out raw values and whole tensors,
 * asking a fill function for each element. All random weights come from one generator seeded by
 * the recipe, so the order of the tensor calls decides the values as well as the layout. Moving,
 * adding or removing a random tensor changes every random one after it.
 */
#include "stt/tools/model_writer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <vector>

namespace tavrel::stt::tools {

namespace {

constexpr uint32_t kGgmlMagic = 0x67676d6c;
// Type tag stored with each tensor. It is separate from the file-wide weight type below, even
// where the numbers agree.
constexpr int32_t kTypeF32 = 0;
constexpr int32_t kTypeF16 = 1;
// The file format's 16-bit weight type.
constexpr int32_t kFileTypeF16 = 1;
// The text tokens written into the file; whisper.cpp names the rest itself.
constexpr int32_t kWrittenTokens = 256;
// Lies within the written range, and gets a bare space as its text.
constexpr int32_t kSpaceToken = 220;
// Special tokens of the English-only vocabulary (51,864 entries).
constexpr int32_t kEndOfText = 50256;
constexpr int32_t kFirstTimestamp = 50363;
// FixedText's logits, chosen against whisper.cpp's decoding rules: at the
// first step only the first 51 timestamps are allowed and the end of text is
// suppressed, so the token (25) beats the timestamps (log 51 + 20 = 23.9);
// at the second step the end of text (28) beats both the token and all 1,501
// timestamps (log 1501 + 20 = 27.3). Two tokens in all, with an average log
// probability far above the threshold that would make it retry.
constexpr float kFixedTokenLogit = 25.0f;
constexpr float kTimestampLogit = 20.0f;
constexpr float kEndOfTextLogit = 28.0f;

// A small, fast generator so that the same seed always gives the same file.
class Random {
 public:
  // The product wraps at 32 bits before it is widened. Adding 1 gives seed 0 the state 1; a
  // xorshift generator that starts at zero stays there.
  explicit Random(uint32_t seed) : m_state(seed * 2654435761u + 1) {}
  // Uniform in [-1, 1).
  float next() {
    m_state ^= m_state << 13;
    m_state ^= m_state >> 7;
    m_state ^= m_state << 17;
    // Keeps the top 53 bits, as many as a double holds exactly, and divides by 2^53 to get a value
    // from 0 up to 1. The next line stretches that: 0.25 becomes -0.5.
    const double unit = static_cast<double>(m_state >> 11) * (1.0 / 9007199254740992.0);
    return static_cast<float>(unit) * 2.0f - 1.0f;
  }

 private:
  uint64_t m_state;
};

// Converts to a 16-bit float by moving the sign to bit 15, changing the exponent bias from 127 to
// 15 and cutting the mantissa from 23 bits to 10. For 1.0f the exponent comes out as 15 and the
// result is 0x3C00.
uint16_t to_half(float value) {
  uint32_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  const uint32_t sign = (bits >> 16) & 0x8000u;
  const int32_t exponent = static_cast<int32_t>((bits >> 23) & 0xFF) - 127 + 15;
  uint32_t mantissa = bits & 0x7FFFFFu;
  // Too small for a normal half, so it becomes a subnormal, or a signed zero below 2^-25.
  if (exponent <= 0) {
    if (exponent < -10)
      return static_cast<uint16_t>(sign);
    // Subnormals have no implied leading one, so it is made explicit before shifting. For 2^-15
    // the exponent is 0 and the shift 14, which gives 0x200, or 512 steps of 2^-24.
    mantissa |= 0x800000u;
    const uint32_t shift = static_cast<uint32_t>(14 - exponent);
    uint32_t half = mantissa >> shift;
    // The highest dropped bit decides the rounding. A carry out of the ten mantissa bits gives the
    // smallest normal half, which is the right neighbour.
    if ((mantissa >> (shift - 1)) & 1u)
      ++half;
    return static_cast<uint16_t>(sign | half);
  }
  // Magnitudes from 65536 up become infinity; infinite and NaN inputs also end here.
  if (exponent >= 31)
    return static_cast<uint16_t>(sign | 0x7C00u);
  uint32_t half = sign | (static_cast<uint32_t>(exponent) << 10) | (mantissa >> 13);
  if (mantissa & 0x1000u)
    ++half;  // Round to nearest; a carry into the exponent is still correct.
  return static_cast<uint16_t>(half);
}

// Thin layer over a binary stream that writes values as they lie in memory, in the machine's byte
// order. The single writes report nothing: the stream keeps its error state, and write_model asks
// ok() after opening and again at the end.
class Writer {
 public:
  explicit Writer(const std::filesystem::path& path) : m_out(path, std::ios::binary) {}
  bool ok() const { return static_cast<bool>(m_out); }

  void i32(int32_t value) { m_out.write(reinterpret_cast<const char*>(&value), sizeof value); }
  void u32(uint32_t value) { m_out.write(reinterpret_cast<const char*>(&value), sizeof value); }
  void f32(float value) { m_out.write(reinterpret_cast<const char*>(&value), sizeof value); }
  void bytes(const std::string& text) {
    m_out.write(text.data(), static_cast<std::streamsize>(text.size()));
  }

  // One tensor: dimensions innermost first, as ggml counts them.
  template <typename Fill>
  void tensor(const std::string& name, std::vector<int32_t> dims, int32_t type, Fill fill) {
    // The two lengths go ahead of the data they describe, since a reader needs them to know how
    // many dimensions and name bytes follow.
    i32(static_cast<int32_t>(dims.size()));
    i32(static_cast<int32_t>(name.size()));
    i32(type);
    size_t count = 1;
    for (int32_t d : dims) {
      i32(d);
      count *= static_cast<size_t>(d);
    }
    bytes(name);
    // The innermost dimension is the row length, so fill receives (row, column). With {64, 51864},
    // element 6401 is row 100, column 1. For three dimensions the outer two are flattened into the
    // row number.
    const size_t row = static_cast<size_t>(dims[0]);
    if (type == kTypeF16) {
      std::vector<uint16_t> data(count);
      for (size_t i = 0; i < count; ++i)
        data[i] = to_half(fill(i / row, i % row));
      m_out.write(reinterpret_cast<const char*>(data.data()),
                  static_cast<std::streamsize>(data.size() * sizeof(uint16_t)));
    } else {
      std::vector<float> data(count);
      for (size_t i = 0; i < count; ++i)
        data[i] = fill(i / row, i % row);
      m_out.write(reinterpret_cast<const char*>(data.data()),
                  static_cast<std::streamsize>(data.size() * sizeof(float)));
    }
  }

 private:
  std::ofstream m_out;
};

// Spells the id in base 26 with the lowest digit first, after a leading space: 0 is " a", 25 is "
// z" and 26 is " ab". Different ids give different words.
std::string token_text(int32_t id) {
  if (id == kSpaceToken)
    return " ";
  // Printable ASCII words, so that random output is always valid text.
  std::string word = " ";
  int32_t rest = id;
  // Runs at least once, so that id 0 still gets a letter.
  do {
    word.push_back(static_cast<char>('a' + rest % 26));
    rest /= 26;
  } while (rest > 0);
  return word;
}

}  // namespace

ModelShape tiny_shape() {
  return ModelShape{};
}

// Changes only widths, heads and layers; vocabulary, context lengths and mel count keep their
// defaults.
ModelShape base_en_shape() {
  ModelShape shape;
  shape.n_audio_state = shape.n_text_state = 512;
  shape.n_audio_head = shape.n_text_head = 8;
  shape.n_audio_layer = shape.n_text_layer = 6;
  return shape;
}

std::string write_model(const std::filesystem::path& path, const ModelRecipe& recipe) {
  const ModelShape& s = recipe.shape;
  // One width is used for both stacks below. Checked before the file is opened, because opening
  // empties an existing file.
  if (s.n_audio_state != s.n_text_state)
    return "the audio and text widths must be equal";
  Writer out(path);
  if (!out.ok())
    return "cannot create " + path.string();
  Random random(recipe.seed);

  out.u32(kGgmlMagic);
  // The values carry no names in the file, so their order is the format.
  for (int32_t value :
       {s.n_vocab, s.n_audio_ctx, s.n_audio_state, s.n_audio_head, s.n_audio_layer, s.n_text_ctx,
        s.n_text_state, s.n_text_head, s.n_text_layer, s.n_mels, kFileTypeF16})
    out.i32(value);

  // A plain triangular filter bank over the 201 frequency bins.
  constexpr int32_t kFftBins = 201;
  out.i32(s.n_mels);
  out.i32(kFftBins);
  for (int32_t m = 0; m < s.n_mels; ++m) {
    // One more than the filter count, so the last centre stays inside the bins. With 80 filters
    // the centres are 201 / 81 = 2.48 bins apart, and each triangle reaches zero at its
    // neighbours' centres.
    const auto bands = static_cast<float>(s.n_mels + 1);
    const float centre = static_cast<float>(m + 1) * static_cast<float>(kFftBins) / bands;
    const float width = static_cast<float>(kFftBins) / bands;
    for (int32_t f = 0; f < kFftBins; ++f)
      out.f32(std::max(0.0f, 1.0f - std::fabs(static_cast<float>(f) - centre) / width) * 0.02f);
  }

  out.i32(kWrittenTokens);
  for (int32_t id = 0; id < kWrittenTokens; ++id) {
    // The fixed id, 100, is below the 256 written tokens, so its text does reach the file. The
    // length prefix lets it hold any bytes.
    std::string text = (recipe.weights == Weights::FixedText && id == FIXED_TOKEN_ID)
                           ? recipe.fixed_token_text
                           : token_text(id);
    out.i32(static_cast<int32_t>(text.size()));
    out.bytes(text);
  }

  // The returned function holds the generator by reference, so every random tensor continues the
  // same sequence.
  const auto uniform = [&random](float scale) {
    return [&random, scale](size_t, size_t) { return random.next() * scale; };
  };
  const auto constant = [](float value) { return [value](size_t, size_t) { return value; }; };
  const auto block = [](const char* stack, int32_t i) {
    return std::string(stack) + ".blocks." + std::to_string(i);
  };

  const int32_t state = s.n_audio_state;
  // Scaled by the number of inputs, so that sums over a row keep roughly the size of their terms:
  // 0.125 for width 64. The wide scale serves the layer that takes four times as many inputs,
  // giving 0.0625.
  const float matrix_scale = 1.0f / std::sqrt(static_cast<float>(state));
  const float wide_scale = 1.0f / std::sqrt(static_cast<float>(4 * state));

  // One attention or MLP block, shared by the encoder, the decoder and the cross attention.
  const auto write_attention = [&](const std::string& prefix) {
    out.tensor(prefix + "_ln.weight", {state}, kTypeF32, constant(1.0f));
    out.tensor(prefix + "_ln.bias", {state}, kTypeF32, constant(0.0f));
    out.tensor(prefix + ".query.weight", {state, state}, kTypeF16, uniform(matrix_scale));
    out.tensor(prefix + ".query.bias", {state}, kTypeF32, uniform(0.02f));
    // The key projection is the only one of the four without a bias; the whisper layout has none.
    out.tensor(prefix + ".key.weight", {state, state}, kTypeF16, uniform(matrix_scale));
    out.tensor(prefix + ".value.weight", {state, state}, kTypeF16, uniform(matrix_scale));
    out.tensor(prefix + ".value.bias", {state}, kTypeF32, uniform(0.02f));
    out.tensor(prefix + ".out.weight", {state, state}, kTypeF16, uniform(matrix_scale));
    out.tensor(prefix + ".out.bias", {state}, kTypeF32, uniform(0.02f));
  };
  const auto write_mlp = [&](const std::string& prefix) {
    out.tensor(prefix + ".mlp_ln.weight", {state}, kTypeF32, constant(1.0f));
    out.tensor(prefix + ".mlp_ln.bias", {state}, kTypeF32, constant(0.0f));
    // Dimensions are innermost first, so this one widens from state to four times state and mlp.2
    // narrows it again. Index 1 is the activation, which has no weights.
    out.tensor(prefix + ".mlp.0.weight", {state, 4 * state}, kTypeF16, uniform(matrix_scale));
    out.tensor(prefix + ".mlp.0.bias", {4 * state}, kTypeF32, uniform(0.02f));
    out.tensor(prefix + ".mlp.2.weight", {4 * state, state}, kTypeF16, uniform(wide_scale));
    out.tensor(prefix + ".mlp.2.bias", {state}, kTypeF32, uniform(0.02f));
  };

  out.tensor("encoder.positional_embedding", {state, s.n_audio_ctx}, kTypeF32, uniform(0.1f));
  out.tensor("encoder.conv1.weight", {3, s.n_mels, state}, kTypeF16,
             uniform(1.0f / std::sqrt(3.0f * static_cast<float>(s.n_mels))));
  // Stored as {1, state} rather than {state}, so that the bias broadcasts along the time axis of
  // the convolution's output.
  out.tensor("encoder.conv1.bias", {1, state}, kTypeF32, uniform(0.02f));
  out.tensor("encoder.conv2.weight", {3, state, state}, kTypeF16,
             uniform(1.0f / std::sqrt(3.0f * static_cast<float>(state))));
  out.tensor("encoder.conv2.bias", {1, state}, kTypeF32, uniform(0.02f));
  for (int32_t i = 0; i < s.n_audio_layer; ++i) {
    write_mlp(block("encoder", i));
    write_attention(block("encoder", i) + ".attn");
  }
  out.tensor("encoder.ln_post.weight", {state}, kTypeF32, constant(1.0f));
  out.tensor("encoder.ln_post.bias", {state}, kTypeF32, constant(0.0f));

  // The fixed embedding draws nothing from the generator, so the decoder blocks differ from those
  // of a Random model with the same seed.
  const bool fixed = recipe.weights == Weights::FixedText;
  out.tensor("decoder.positional_embedding", {state, s.n_text_ctx}, kTypeF32, uniform(0.1f));
  // With FixedText the final layer norm below always yields the all-ones
  // vector, so each token's logit is the sum of its row.
  if (fixed)
    out.tensor("decoder.token_embedding.weight", {state, s.n_vocab}, kTypeF16,
               [state](size_t row, size_t) {
                 const auto id = static_cast<int32_t>(row);
                 float logit = 0.0f;
                 if (id == FIXED_TOKEN_ID)
                   logit = kFixedTokenLogit;
                 else if (id == kEndOfText)
                   logit = kEndOfTextLogit;
                 else if (id >= kFirstTimestamp)
                   logit = kTimestampLogit;
                 // Spread evenly over the row, so the sum gives the logit back: 25 / 64 = 0.390625
                 // in each of 64 columns, which a half holds exactly.
                 return logit / static_cast<float>(state);
               });
  else
    out.tensor("decoder.token_embedding.weight", {state, s.n_vocab}, kTypeF16, uniform(0.02f));
  for (int32_t i = 0; i < s.n_text_layer; ++i) {
    write_mlp(block("decoder", i));
    write_attention(block("decoder", i) + ".attn");
    write_attention(block("decoder", i) + ".cross_attn");
  }
  // A zero weight wipes out whatever the decoder computed and the bias of one replaces it, so
  // neither the audio nor the random weights can affect the logits. Random models get the neutral
  // pair, one and zero.
  out.tensor("decoder.ln.weight", {state}, kTypeF32, constant(fixed ? 0.0f : 1.0f));
  out.tensor("decoder.ln.bias", {state}, kTypeF32, constant(fixed ? 1.0f : 0.0f));

  if (!out.ok())
    return "cannot write " + path.string();
  return {};
}

}  // namespace tavrel::stt::tools
