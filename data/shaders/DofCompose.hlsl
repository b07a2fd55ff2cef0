// [KOLM_BEGIN]
//title Post: depth of field, the blurred half-size picture over the sharp one
//subject post
//comments Layer 0 the sharp scene, layer 1 the blurred half-size picture with the circle of confusion in alpha (see Dof.hlsl), read with bilinear filtering. Each pixel takes the blurred colour in proportion to its blur radius in full-size pixels (8 x radiusScale x the circle), all of it from a radius of 2 pixels on; in focus it keeps the sharp colour exactly.
// float2 HalfPixel : HalfPixelSize : vertex
// float radiusScale : 1 : pixel
// texture 0 : : clamp_to_edge filterPoint noMipMap
// texture 1 : : clamp_to_edge noMipMap
// [KOLM_END]

float2 HalfPixel;
float radiusScale;
sampler2D Sharp : register(s0);
sampler2D Blurred : register(s1);

struct VsOut {
    float4 pos : POSITION;
    float2 uv : TEXCOORD0;
};

VsOut vs_main(float3 pos : POSITION, float2 uv : TEXCOORD0) {
    VsOut o;
    o.pos = float4(pos, 1.0);
    o.uv = uv + HalfPixel;
    return o;
}

float4 ps_main(VsOut i) : COLOR0 {
    float4 sharp = tex2D(Sharp, i.uv);
    float4 blurred = tex2D(Blurred, i.uv);
    float radius = blurred.a * 8.0 * max(radiusScale, 0.0);
    float w = saturate(radius * 0.5);
    return float4(lerp(sharp.rgb, blurred.rgb, w), sharp.a);
}
