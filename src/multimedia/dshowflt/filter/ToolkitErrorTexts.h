// What the toolkit's error codes mean, indexed by the negated code.
#pragma once

constexpr int kToolkitErrorTextCount = 692;

// The text of a toolkit code of 0 or below; NULL when there is none.
const wchar_t* ToolkitErrorText(int code);
