// The shaders of lit141.dae: a warm colour lit by the first light's colour from the direction
// the effect gives, over the scene's ambient colour. Matrices come as the semantics give them: rows, vector on the left.
float4x4 gWvp;
float4x4 gWorld;
float4 gLightDir;  // where the light travels
float4 gLightColor;
float4 gAmbient;

struct VsOut {
    float4 pos : POSITION;
    float3 normal : TEXCOORD0;
    float3 worldPos : TEXCOORD1;
};

VsOut vsMain(float3 pos : POSITION, float3 normal : NORMAL) {
    VsOut o;
    o.pos = mul(float4(pos, 1.0), gWvp);
    o.worldPos = mul(float4(pos, 1.0), gWorld).xyz;
    o.normal = mul(float4(normal, 0.0), gWorld).xyz;
    return o;
}

float4 psMain(float3 normal : TEXCOORD0, float3 worldPos : TEXCOORD1) : COLOR0 {
    float diffuse = saturate(dot(normalize(normal), -normalize(gLightDir.xyz)));
    return float4(float3(1.0, 0.6, 0.2) * (gAmbient.rgb + gLightColor.rgb * diffuse), 1.0);
}
