// tavrel-stt-transcribe MODEL_PATH: the recogniser's own process. It reads a
// sample count and 16 kHz mono float samples on standard input and answers
// the transcript (or the error) on standard output; see transcriber_process.h.

#include "stt/src/lib/transcriber_process.h"

int main(int argc, char** argv) {
  return tavrel::stt::transcriber_main(argc, argv);
}
