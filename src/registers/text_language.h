#pragma once

namespace meter::registers {

/// The language of the texts an operator reads. Chinese is the program's own;
/// English is the translation.
enum class TextLanguage { Chinese, English };

} // namespace meter::registers
