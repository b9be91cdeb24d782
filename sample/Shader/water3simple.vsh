// water3simple: a water vertex, with what the water pixel programs need
// Constants: c0-c3 the rows of world x view x projection; c4 the eye in
// object space; c5 (fog start, fog end, 0, 0)
// Out: vColor0 the colour, vTex0 the texture coordinates, vTex1 the object
// position, vTex2 the way to the eye, vTex3.x the fog factor (1: no fog)

vec4 vs_main()
{
    vec4 position = vec4(aPosition.xyz, 1.0);
    vColor0 = aColor0;
    vTex0 = aTexCoord0;
    vTex1 = position;
    vec3 toEye = c[4].xyz - position.xyz;
    vTex2 = vec4(toEye, 0.0);
    float range = max(c[5].y - c[5].x, 0.0001);
    vTex3 = vec4(clamp((c[5].y - length(toEye)) / range, 0.0, 1.0), 0.0, 0.0, 0.0);
    return mat4(c[0], c[1], c[2], c[3]) * position;
}
