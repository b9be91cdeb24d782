// water3simple: a water vertex with its colour and texture coordinates
// Constants: c0-c3 the rows of world x view x projection

vec4 vs_main()
{
    vColor0 = aColor0;
    vTex0 = aTexCoord0;
    return mat4(c[0], c[1], c[2], c[3]) * vec4(aPosition.xyz, 1.0);
}
