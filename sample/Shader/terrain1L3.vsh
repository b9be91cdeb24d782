// terrain1L3: terrain1L for shader model 3 devices.
// terrain1L: a terrain vertex for per-pixel lighting, in the tile's object
// space (one unit a cell). Layer coordinates are (u, v, 1, 0) through each
// layer's texture matrix.
// Constants: c0-c3 world x view x projection; c4+4d-c7+4d the texture matrix
// of layer d; c20 the eye in object space; c21 the first light: a point
// light (position, radius) with w > 0, else the direction it shines in with
// w 0; c22 the direction of the second light; c23 the fog start and end in
// object units.

vec2 Layer(int first, vec4 uv)
{
    return (mat4(c[first], c[first + 1], c[first + 2], c[first + 3]) * uv).xy;
}

vec4 vs_main()
{
    vec4 position = vec4(aPosition.xyz, 1.0);
    vec4 uv = vec4(aTexCoord0.xy, 1.0, 0.0);
    vTex0 = vec4(aTexCoord0.xy, 0.0, 0.0);
    vTex1 = vec4(Layer(4, uv), Layer(8, uv));
    vTex2 = vec4(Layer(12, uv), Layer(16, uv));
    float distance = length(c[20].xyz - position.xyz);
    vTex3 = vec4(aNormal, clamp((c[23].y - distance) / max(c[23].y - c[23].x, 0.0001), 0.0, 1.0));
    if (c[21].w > 0.0) {
        vec3 toLight = c[21].xyz - position.xyz;
        float falloff = clamp(1.0 - dot(toLight, toLight) / (c[21].w * c[21].w), 0.0, 1.0);
        vTex4 = vec4(toLight, falloff);
    } else {
        vTex4 = vec4(-c[21].xyz, 1.0);
    }
    vTex5 = vec4(c[20].xyz - position.xyz, 0.0);
    vTex6 = vec4(-c[22].xyz, 0.0);
    vColor0 = aColor0;
    return mat4(c[0], c[1], c[2], c[3]) * position;
}
