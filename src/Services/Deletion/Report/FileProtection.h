#pragma once

#include <string>

namespace vantorel::FileProtection {

// True when the item carries the immutable flag (which stands for both the
// user and the system immutable flags here); false when the flags cannot be
// read, so a missing item is not immutable. A link is judged itself.
bool isImmutable(const std::string& path);

// True when the item itself (a final link not followed) carries the
// system-integrity attribute "com.apple.rootless", whatever its value. On
// Linux a name without a namespace cannot be stored, so the attribute as a
// Mac file copied here carries it ("user.com.apple.rootless") counts too.
bool isRootlessProtected(const std::string& path);

// The item is immutable or rootless-protected, or its parent folder (when
// it has one) is immutable. The parent's attribute is not consulted.
bool blocksRemoval(const std::string& path);

}  // namespace vantorel::FileProtection
