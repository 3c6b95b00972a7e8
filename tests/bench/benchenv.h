#pragma once

// The setting every benchmark of the widgets starts from: debug logging off
// and the offscreen platform, unless the caller's environment says
// otherwise. Call before the application object is made.
namespace BenchEnv {

void quietOffscreen();

// True inside the private network namespace of scripts/bench; otherwise
// says why `bench` does not run (`what`: what it sends) and returns false.
bool insidePrivateNetwork(const char* bench, const char* what);

} // namespace BenchEnv
