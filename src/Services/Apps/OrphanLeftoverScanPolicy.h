#pragma once

#include <string>
#include <string_view>

// The shape of identifiers, wherever a folder name or a catalog entry must
// be recognised as a bundle, team or Apple identifier. Stateless.
namespace vantorel::OrphanLeftoverScanPolicy {

// Not a UUID, no whitespace, at least two pieces between points with none
// empty, and a letter first ("com.example.app").
bool looksLikeBundleID(std::string_view text);
// Ten upper-case letters or digits ("ABCDE12345").
bool isTeamIdentifier(std::string_view text);
// Begins with "com.apple." or contains ".com.apple."; callers pass the
// lower-case form.
bool isAppleIdentifier(std::string_view identifier);

// An app with this identifier runs now, or the system knows where one is
// installed. The identifier is compared as given; an empty one is never
// present. Reads the process table and the app registry: call it off the
// main thread.
bool isOwnerPresent(const std::string& bundleID);

}  // namespace vantorel::OrphanLeftoverScanPolicy
