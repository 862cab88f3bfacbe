// A stand-in for the outside programs the program starts (the barcode
// reader, the viewer): it writes its arguments, one a line, to the file
// that ZOVO_STANDIN_ARGV names, prints ZOVO_STANDIN_OUTPUT on its standard
// output and ends with the status ZOVO_STANDIN_EXIT (0 without it).
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (const char* file = std::getenv("ZOVO_STANDIN_ARGV")) {
    if (FILE* f = std::fopen(file, "w")) {
      for (int i = 0; i < argc; ++i) std::fprintf(f, "%s\n", argv[i]);
      std::fclose(f);
    }
  }
  if (const char* out = std::getenv("ZOVO_STANDIN_OUTPUT")) std::fputs(out, stdout);
  const char* status = std::getenv("ZOVO_STANDIN_EXIT");
  return status ? std::atoi(status) : 0;
}
