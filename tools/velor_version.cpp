// Version text of the program.
namespace velor {
const char* Version() { return "0.1.0"; }
}  // namespace velor
