// terrainFixed: a terrain vertex lit per vertex by the ambient colour and
// two lights, in the tile's object space. Layer coordinates are (u, v, 1, 0)
// through each layer's texture matrix.
// Constants: c0-c3 world x view x projection; c4+4d-c7+4d the texture matrix
// of layer d; c20 ambient; c21 the first light: a point light (position,
// radius) with w > 0, else the direction it shines in with w 0; c22 its
// colour; c23 the direction of the second light; c24 its colour.

vec2 Layer(int first, vec4 uv)
{
    return (mat4(c[first], c[first + 1], c[first + 2], c[first + 3]) * uv).xy;
}

vec4 vs_main()
{
    vec4 position = vec4(aPosition.xyz, 1.0);
    vec4 uv = vec4(aTexCoord0.xy, 1.0, 0.0);
    vec3 normal = normalize(aNormal);
    vec3 toLight = -c[21].xyz;
    float falloff = 1.0;
    if (c[21].w > 0.0) {
        toLight = c[21].xyz - position.xyz;
        falloff = clamp(1.0 - dot(toLight, toLight) / (c[21].w * c[21].w), 0.0, 1.0);
    }
    vec3 light = c[20].rgb + c[22].rgb * max(dot(normal, normalize(toLight)), 0.0) * falloff
        + c[24].rgb * max(dot(normal, normalize(-c[23].xyz)), 0.0);
    vTex0 = vec4(aTexCoord0.xy, 0.0, 0.0);
    vTex1 = vec4(Layer(4, uv), Layer(8, uv));
    vTex2 = vec4(Layer(12, uv), Layer(16, uv));
    vColor0 = vec4(aColor0.rgb * light, aColor0.a);
    return mat4(c[0], c[1], c[2], c[3]) * position;
}
