#include "a.h"
#include "a.h"
float4 ps_main() : COLOR0 { return 1; }
